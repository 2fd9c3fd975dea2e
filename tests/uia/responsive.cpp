// SPDX-License-Identifier: MIT
// Whether a window takes its messages while its program works: uia-responsive TITLE. Sends the window
// WM_NULL, as Windows does to find a window that has stopped responding, and asks IsHungAppWindow, by which
// Windows ghosts a window as "Not Responding". Succeeds when the window answered within a second and
// Windows would not call it hung.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: uia-responsive TITLE\n");
    return 2;
  }
  HWND window = FindWindowA(nullptr, argv[1]);
  if (!window) {
    std::fprintf(stderr, "uia-responsive: no window is titled '%s'\n", argv[1]);
    return 1;
  }
  DWORD_PTR result = 0;
  const ULONGLONG sent = GetTickCount64();
  const bool answered = SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
  const ULONGLONG took = GetTickCount64() - sent;
  const bool hung = IsHungAppWindow(window) != FALSE;
  std::printf("uia-responsive: %s in %llu ms; %s\n", answered ? "answered" : "no answer", took,
              hung ? "hung" : "not hung");
  return answered && !hung ? 0 : 1;
}
