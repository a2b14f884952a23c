#include "PlausibilityGate.h"
