#include "record/day_table.h"
