#include "report/month_report.h"
