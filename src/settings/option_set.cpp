#include "settings/option_set.h"
