#include "TheoreticalRange.h"
