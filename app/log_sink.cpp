#include "log_sink.h"
