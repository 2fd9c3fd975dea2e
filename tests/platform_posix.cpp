// SPDX-License-Identifier: MIT
// What the tests need from the operating system, on POSIX: sockets, fork and exec, and /proc.
#include "tests/platform.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace kalvoro::test {
namespace {

struct BoundSocket {
  int descriptor;
  int port;
};

BoundSocket bindLoopbackSocket() {
  const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::system_error(errno, std::generic_category(), "bind");
  getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
  return {descriptor, ntohs(address.sin_port)};
}

} // namespace

int closedPort() {
  // Bound and released at once, without listening: connections to it are refused.
  const auto [descriptor, port] = bindLoopbackSocket();
  close(descriptor);
  return port;
}

namespace {

constexpr int kNamespacesRefused = 77;

// What the kernel takes for an IPv6 address to add (linux/ipv6.h, which clashes with netinet/in.h).
struct Ipv6InterfaceRequest {
  in6_addr address;
  std::uint32_t prefixLength;
  int interfaceIndex;
};

} // namespace

std::optional<int> inPrivateNetwork(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0)
    throw std::system_error(errno, std::generic_category(), "fork");
  if (child == 0) {
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
      _exit(kNamespacesRefused);
    // Mounts made here stay here.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(kNamespacesRefused);
    const int control = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq loopback{};
    std::strcpy(loopback.ifr_name, "lo");
    if (ioctl(control, SIOCGIFFLAGS, &loopback) != 0)
      _exit(kNamespacesRefused);
    loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
    if (ioctl(control, SIOCSIFFLAGS, &loopback) != 0)
      _exit(kNamespacesRefused);
    close(control);
    const int code = body();
    std::fflush(nullptr);
    _exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status))
    return -1;
  if (WEXITSTATUS(status) == kNamespacesRefused)
    return std::nullopt;
  return WEXITSTATUS(status);
}

bool addLoopbackAddress(const std::string& ipv6, int prefixLength) {
  Ipv6InterfaceRequest request{};
  if (inet_pton(AF_INET6, ipv6.c_str(), &request.address) != 1)
    return false;
  request.prefixLength = static_cast<std::uint32_t>(prefixLength);
  request.interfaceIndex = static_cast<int>(if_nametoindex("lo"));
  const int control = socket(AF_INET6, SOCK_DGRAM, 0);
  const bool added = control >= 0 && ioctl(control, SIOCSIFADDR, &request) == 0;
  close(control);
  return added;
}

bool replaceResolverConfiguration(const std::string& contents) {
  char path[] = "/tmp/kalvoro-resolv-XXXXXX";
  const int file = mkstemp(path);
  if (file < 0)
    return false;
  const bool written = write(file, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
  close(file);
  const bool mounted = written && mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
  unlink(path);
  return mounted;
}

bool startSilentNameServer() {
  // Bound and never read: queries wait in its buffer, and the socket lives as long as the child.
  const int server = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return server >= 0 && bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

long residentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:"))
      return std::stol(line.substr(6));
  return 0;
}

struct LoopbackListener::Socket : BoundSocket {};

LoopbackListener::LoopbackListener() : socket_(std::make_unique<Socket>(Socket{bindLoopbackSocket()})) {
  listen(socket_->descriptor, 1);
}

LoopbackListener::~LoopbackListener() { close(socket_->descriptor); }

int LoopbackListener::port() const { return socket_->port; }

bool LoopbackListener::resetNextConnection(std::string_view start) {
  const int connection = accept(socket_->descriptor, nullptr, nullptr);
  if (connection < 0)
    return false;
  char request[4096];
  [[maybe_unused]] const auto received = recv(connection, request, sizeof request, 0);
  [[maybe_unused]] const auto sent = send(connection, start.data(), start.size(), MSG_NOSIGNAL);
  // Closing with a zero linger sends a reset instead of the orderly end of the stream.
  const linger reset{1, 0};
  setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(connection);
  return true;
}

bool LoopbackListener::answerNextConnection(std::string_view answer) {
  const int connection = accept(socket_->descriptor, nullptr, nullptr);
  if (connection < 0)
    return false;
  char request[4096];
  [[maybe_unused]] const auto received = recv(connection, request, sizeof request, 0);
  [[maybe_unused]] const auto sent = send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
  close(connection);
  return true;
}

// Shutting the listener down wakes a waiting accept, which closing it from another thread would not.
void LoopbackListener::stop() { shutdown(socket_->descriptor, SHUT_RDWR); }

struct ChildProcess::Process {
  pid_t pid = -1;
  int output = -1;
};

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& arguments)
    : process_(std::make_unique<Process>()) {
  // Made before the fork: a child of a threaded process may not allocate.
  std::vector<std::string> texts{path};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(texts.size() + 1);
  for (auto& text : texts)
    argv.push_back(text.data());
  argv.push_back(nullptr);

  int pipe[2];
  if (::pipe(pipe) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");
  process_->pid = fork();
  if (process_->pid == 0) {
    dup2(pipe[1], STDOUT_FILENO);
    dup2(pipe[1], STDERR_FILENO);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(pipe[1]);
  process_->output = pipe[0];
  fcntl(process_->output, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  if (process_->pid > 0) {
    kill(process_->pid, SIGKILL);
    waitpid(process_->pid, nullptr, 0);
  }
  close(process_->output);
}

bool ChildProcess::readAvailable(std::string& output) {
  char chunk[512];
  const auto got = read(process_->output, chunk, sizeof chunk);
  if (got <= 0)
    return false;
  output.append(chunk, static_cast<std::size_t>(got));
  return true;
}

void ChildProcess::interrupt() { kill(process_->pid, SIGINT); }

int ChildProcess::wait(std::string& output) {
  int status = 0;
  waitpid(process_->pid, &status, 0);
  process_->pid = -1;
  fcntl(process_->output, F_SETFL, 0);
  char chunk[512];
  for (ssize_t got; (got = read(process_->output, chunk, sizeof chunk)) > 0;)
    output.append(chunk, static_cast<std::size_t>(got));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace kalvoro::test
