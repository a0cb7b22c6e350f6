#include "udp_socket.h"
