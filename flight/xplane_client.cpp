#include "xplane_client.h"
