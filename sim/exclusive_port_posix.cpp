// SPDX-License-Identifier: MIT
#include "sim/exclusive_port.h"

#include <sys/socket.h>

namespace kalvoro::sim {

// SO_REUSEADDR lets a restarted simulator have its port back at once, past the TIME_WAIT of its last
// answers, and no other listener beside it; SO_REUSEPORT, httplib's choice, would let any in.
void claimPortAlone(socket_t socket) {
  const int yes = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

} // namespace kalvoro::sim
