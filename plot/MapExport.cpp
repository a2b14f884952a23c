#include "MapExport.h"
