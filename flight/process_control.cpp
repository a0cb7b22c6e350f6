#include "process_control.h"
