// SPDX-License-Identifier: MIT
// What the tests need from the operating system, on Windows: Winsock, processes and the console.
#include "tests/platform.h"

// winsock2.h brings windows.h, which psapi.h needs before it.
#include <winsock2.h>

#include <psapi.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace kalvoro::test {
namespace {

// The number goes into the text too: Wine's messages for some errors say little more than "Internal error".
[[noreturn]] void failWith(const char* what, DWORD error = GetLastError()) {
  throw std::system_error(static_cast<int>(error), std::system_category(),
                          std::string(what) + " (error " + std::to_string(error) + ")");
}

void startWinsock() {
  static const int started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0)
    failWith("WSAStartup", static_cast<DWORD>(started));
}

struct BoundSocket {
  SOCKET handle;
  int port;
};

BoundSocket bindLoopbackSocket() {
  startWinsock();
  const SOCKET handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    failWith("bind", static_cast<DWORD>(WSAGetLastError()));
  getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
  return {handle, ntohs(address.sin_port)};
}

std::wstring wide(const std::string& utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
  return text;
}

// Quoted so that the child's C runtime splits its command line back into the same arguments.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return argument;
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    text += c;
    backslashes = 0;
  }
  text.append(2 * backslashes, L'\\');
  text += L'"';
  return text;
}

bool hasConsole() {
  DWORD process = 0;
  return GetConsoleProcessList(&process, 1) != 0;
}

} // namespace

int closedPort() {
  // Bound and released at once, without listening: connections to it are refused.
  const auto [handle, port] = bindLoopbackSocket();
  closesocket(handle);
  return port;
}

// Windows has no namespaces to make a network of the test's own in.
std::optional<int> inPrivateNetwork(const std::function<int()>&) { return std::nullopt; }
bool addLoopbackAddress(const std::string&, int) { return false; }
bool replaceResolverConfiguration(const std::string&) { return false; }
bool startSilentNameServer() { return false; }

long residentKiB() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
    return 0;
  return static_cast<long>(counters.WorkingSetSize / 1024);
}

struct LoopbackListener::Socket : BoundSocket {
  bool open = true;
};

LoopbackListener::LoopbackListener() : socket_(std::make_unique<Socket>(Socket{bindLoopbackSocket()})) {
  listen(socket_->handle, 1);
}

LoopbackListener::~LoopbackListener() {
  if (socket_->open)
    closesocket(socket_->handle);
}

int LoopbackListener::port() const { return socket_->port; }

bool LoopbackListener::resetNextConnection(std::string_view start) {
  const SOCKET connection = accept(socket_->handle, nullptr, nullptr);
  if (connection == INVALID_SOCKET)
    return false;
  char request[4096];
  [[maybe_unused]] const int received = recv(connection, request, sizeof request, 0);
  [[maybe_unused]] const int sent = send(connection, start.data(), static_cast<int>(start.size()), 0);
  // Closing with a zero linger sends a reset instead of the orderly end of the stream.
  const linger reset{1, 0};
  setsockopt(connection, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
  closesocket(connection);
  return true;
}

bool LoopbackListener::answerNextConnection(std::string_view answer) {
  const SOCKET connection = accept(socket_->handle, nullptr, nullptr);
  if (connection == INVALID_SOCKET)
    return false;
  char request[4096];
  [[maybe_unused]] const int received = recv(connection, request, sizeof request, 0);
  [[maybe_unused]] const int sent = send(connection, answer.data(), static_cast<int>(answer.size()), 0);
  shutdown(connection, SD_SEND);
  closesocket(connection);
  return true;
}

// Winsock has no shutdown of a listener; closing it is what ends a waiting accept.
void LoopbackListener::stop() {
  if (socket_->open)
    closesocket(socket_->handle);
  socket_->open = false;
}

struct ChildProcess::Process {
  PROCESS_INFORMATION info{};
  HANDLE output = nullptr;
  bool running = false;
  // A console made for the child alone, when this process has none to share with it.
  bool ownConsole = false;
};

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& arguments)
    : process_(std::make_unique<Process>()) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE input = nullptr;
  if (!CreatePipe(&process_->output, &input, &inheritable, 0))
    failWith("CreatePipe");
  // Only the writing end goes to the child; were the reading end there too, the output would never end.
  SetHandleInformation(process_->output, HANDLE_FLAG_INHERIT, 0);

  const std::wstring program = wide(path);
  std::wstring commandLine = quoted(program);
  for (const auto& argument : arguments)
    commandLine += L" " + quoted(wide(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = input;
  startup.hStdError = input;
  // A process group of its own, so that the event of interrupt() reaches the child alone. A console
  // event needs a console: this process's if it has one, else one without a window for the child.
  process_->ownConsole = !hasConsole();
  const DWORD flags = CREATE_NEW_PROCESS_GROUP | (process_->ownConsole ? CREATE_NO_WINDOW : 0);
  const BOOL created = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                      nullptr, &startup, &process_->info);
  const DWORD error = GetLastError();
  CloseHandle(input);
  if (!created) {
    CloseHandle(process_->output);
    failWith("CreateProcess", error);
  }
  process_->running = true;
}

ChildProcess::~ChildProcess() {
  if (process_->running) {
    TerminateProcess(process_->info.hProcess, 1);
    WaitForSingleObject(process_->info.hProcess, INFINITE);
  }
  CloseHandle(process_->info.hThread);
  CloseHandle(process_->info.hProcess);
  CloseHandle(process_->output);
}

bool ChildProcess::readAvailable(std::string& output) {
  // A pipe has no non-blocking read; asking how much waits in it first keeps ReadFile from blocking.
  DWORD waiting = 0;
  if (!PeekNamedPipe(process_->output, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0)
    return false;
  char chunk[512];
  DWORD got = 0;
  if (!ReadFile(process_->output, chunk, std::min<DWORD>(waiting, sizeof chunk), &got, nullptr) || got == 0)
    return false;
  output.append(chunk, got);
  return true;
}

void ChildProcess::interrupt() {
  // Only a process attached to a console can send its events. Wine attaches a process started
  // without a terminal to a console of no use, which has to be left before another can be joined.
  if (process_->ownConsole) {
    FreeConsole();
    AttachConsole(process_->info.dwProcessId);
  }
  // Windows sends Ctrl+C to every process of the console, and only Ctrl+Break to one group; Wine 8 has
  // no Ctrl+Break and sends Ctrl+C to the group alone.
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process_->info.dwProcessId))
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, process_->info.dwProcessId);
  if (process_->ownConsole)
    FreeConsole();
}

int ChildProcess::wait(std::string& output) {
  WaitForSingleObject(process_->info.hProcess, INFINITE);
  process_->running = false;
  DWORD exitCode = 0;
  GetExitCodeProcess(process_->info.hProcess, &exitCode);
  char chunk[512];
  // Ends with ERROR_BROKEN_PIPE once the child's end is closed.
  for (DWORD got = 0; ReadFile(process_->output, chunk, sizeof chunk, &got, nullptr) && got > 0;)
    output.append(chunk, got);
  return static_cast<int>(exitCode);
}

} // namespace kalvoro::test
