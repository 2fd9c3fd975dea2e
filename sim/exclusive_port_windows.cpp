// SPDX-License-Identifier: MIT
#include "sim/exclusive_port.h"

#include <winsock2.h>

namespace kalvoro::sim {

// Windows keeps a port to one socket only when it asks so; its SO_REUSEADDR would let another take it.
void claimPortAlone(socket_t socket) {
  const BOOL yes = TRUE;
  setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof(yes));
}

} // namespace kalvoro::sim
