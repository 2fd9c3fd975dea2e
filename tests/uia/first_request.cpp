// SPDX-License-Identifier: MIT
// Asks a window for its UI Automation element, as a client does when it first meets the window:
// uia-first-request TITLE. Qt's bridge raises nothing for UI Automation until a window has been asked.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: uia-first-request TITLE\n");
    return 2;
  }
  HWND window = FindWindowA(nullptr, argv[1]);
  if (!window) {
    std::fprintf(stderr, "uia-first-request: no window is titled '%s'\n", argv[1]);
    return 1;
  }
  // UiaRootObjectId: the object a UI Automation client asks a window for.
  constexpr LPARAM kRootObject = -25;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(window, WM_GETOBJECT, 0, kRootObject, SMTO_ABORTIFHUNG, 10000, &answer)) {
    std::fprintf(stderr, "uia-first-request: the window did not answer\n");
    return 1;
  }
  return 0;
}
