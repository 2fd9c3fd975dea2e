// SPDX-License-Identifier: MIT
// The requests to stop the simulator program (Ctrl+C and the like), taken by its main thread.
#pragma once

namespace kalvoro::sim {

/// Catches the requests to stop from its construction until the process ends, so that none cuts the
/// server's stop short. Construct it before any thread starts: on POSIX the threads inherit the
/// blocked signals from the constructing thread.
class StopRequests {
public:
  StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

  /// Returns when a stop is requested.
  void wait();
};

} // namespace kalvoro::sim
