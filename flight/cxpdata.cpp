#include "cxpdata.h"
