// SPDX-License-Identifier: MIT
// The requests to stop on POSIX: SIGINT and SIGTERM, blocked in every thread and taken by sigwait.
#include "sim/stop_requests.h"

#include <pthread.h>
#include <signal.h>

namespace kalvoro::sim {
namespace {

sigset_t stopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

} // namespace

StopRequests::StopRequests() {
  // Taken by sigwait below rather than by a handler, so the stop runs as ordinary code.
  const sigset_t signals = stopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void StopRequests::wait() {
  const sigset_t signals = stopSignals();
  int signal = 0;
  sigwait(&signals, &signal);
}

} // namespace kalvoro::sim
