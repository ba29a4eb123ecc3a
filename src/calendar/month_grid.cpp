#include "calendar/month_grid.h"
