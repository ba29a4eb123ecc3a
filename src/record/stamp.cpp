#include "record/stamp.h"
