#include "RangeWindows.h"
