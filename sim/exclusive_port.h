// SPDX-License-Identifier: MIT
// How the simulator keeps the port it listens on to itself, which each system spells its own way.
#pragma once

#include <httplib.h>

namespace kalvoro::sim {

/// Before the bind: no second listener may take the socket's address and port while it listens, so
/// that a simulator started on a port in use fails instead of sharing the port's connections.
void claimPortAlone(socket_t socket);

} // namespace kalvoro::sim
