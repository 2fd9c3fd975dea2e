// SPDX-License-Identifier: MIT
// The requests to stop on Windows: the console's Ctrl+C, Ctrl+Break and close, passed on through an event.
#include "sim/stop_requests.h"

#include <windows.h>

namespace kalvoro::sim {
namespace {

// The console calls the handler on a thread of its own, which has no object to reach but this one.
// The handler and the event stay until the process ends, so a second Ctrl+C cannot cut a stop short.
HANDLE stopRequested = nullptr;

BOOL WINAPI requestStop(DWORD event) {
  switch (event) {
  case CTRL_C_EVENT:
  case CTRL_BREAK_EVENT:
    SetEvent(stopRequested);
    return TRUE;
  case CTRL_CLOSE_EVENT:
    // The system ends the process as soon as this returns, so it waits for main to finish instead.
    SetEvent(stopRequested);
    Sleep(INFINITE);
    return TRUE;
  default:
    return FALSE;
  }
}

} // namespace

StopRequests::StopRequests() {
  stopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A new process group starts with Ctrl+C ignored, and Ctrl+C is all that Wine can send to one group.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(requestStop, TRUE);
}

void StopRequests::wait() { WaitForSingleObject(stopRequested, INFINITE); }

} // namespace kalvoro::sim
