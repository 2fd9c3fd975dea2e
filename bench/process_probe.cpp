// SPDX-License-Identifier: MIT
// Measures a program as a whole process, as an operator meets it, on the X display it is given: the
// milliseconds from starting it until the first paint of its whole window has reached the X server,
// then its peak resident set, in KiB, once a click where the client's Refresh button stands has been
// handled. Prints both on one line.
//   kalvoro_process_probe PROGRAM [ARGUMENT...]
//
// The paint is watched from outside, so that the programs are measured as they ship: the Damage
// extension, asked on the root window, reports every rectangle the server draws into any window as it
// draws it, and the window counts as painted once the rectangles drawn into it since it was mapped
// cover all of it. With no window manager on the display, the program's top-level window is the only
// window mapped on the root. The click goes through XTEST, as a pointer's would, and counts as handled
// once nothing has been drawn for a while; the program is then ended by its process id.
#include "window/layout.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPaintTimeout = 30s;
// What a click sets off (a Refresh's exchange, scan and repaint) takes about a millisecond here; a line
// edit's blinking cursor draws every half second.
constexpr auto kQuietAfterClick = 300ms;
constexpr auto kClickTimeout = 10s;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "kalvoro_process_probe: %s\n", why);
  std::exit(1);
}

/// The next event, or none if none came before the deadline.
Reply<xcb_generic_event_t> nextEvent(xcb_connection_t* connection, Clock::time_point deadline) {
  for (;;) {
    if (xcb_generic_event_t* event = xcb_poll_for_event(connection))
      return {event, &std::free};
    if (xcb_connection_has_error(connection))
      fail("lost the X server");
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
    if (left <= 0ms || poll(&readable, 1, static_cast<int>(left.count())) == 0)
      return {nullptr, &std::free};
  }
}

/// Which pixels of the window have been drawn.
class Coverage {
public:
  explicit Coverage(const xcb_get_geometry_reply_t& window)
      : left_(window.x), top_(window.y), width_(window.width), height_(window.height),
        drawn_(static_cast<std::size_t>(width_) * height_) {}

  /// Takes a rectangle drawn, in the root window's coordinates.
  void add(const xcb_rectangle_t& area) {
    const int x0 = std::max(area.x - left_, 0), x1 = std::min(area.x + area.width - left_, width_);
    const int y0 = std::max(area.y - top_, 0), y1 = std::min(area.y + area.height - top_, height_);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        char& pixel = drawn_[static_cast<std::size_t>(y) * width_ + x];
        undrawn_ -= !pixel;
        pixel = 1;
      }
  }
  bool complete() const { return undrawn_ == 0; }
  int left() const { return left_; }
  int top() const { return top_; }

private:
  int left_, top_, width_, height_;
  std::vector<char> drawn_;
  std::size_t undrawn_ = drawn_.size();
};

void click(xcb_connection_t* connection, xcb_window_t root, int x, int y) {
  xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), 0);
  xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_flush(connection);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kalvoro_process_probe PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection))
    fail("cannot reach the X server");
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
  const Reply<xcb_damage_query_version_reply_t> damageVersion(
      xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr), &std::free);
  const Reply<xcb_test_get_version_reply_t> xtest(
      xcb_test_get_version_reply(connection, xcb_test_get_version(connection, 2, 2), nullptr), &std::free);
  if (!damage->present || !damageVersion || !xtest)
    fail("the X server lacks the Damage or the XTEST extension");
  const uint32_t mapping = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mapping);
  xcb_damage_create(connection, xcb_generate_id(connection), root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  // Watching before the program starts.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

  const auto started = Clock::now();
  pid_t program = 0;
  if (posix_spawn(&program, argv[1], nullptr, nullptr, argv + 1, environ) != 0)
    fail("cannot start the program");

  std::optional<Coverage> window;
  std::optional<Clock::duration> painted;
  for (const auto deadline = started + kPaintTimeout; !painted;) {
    const auto event = nextEvent(connection, deadline);
    if (!event)
      fail("the program's window was not painted in time");
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAP_NOTIFY && !window) {
      const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
      const Reply<xcb_get_geometry_reply_t> geometry(
          xcb_get_geometry_reply(connection, xcb_get_geometry(connection, mapped->window), nullptr), &std::free);
      if (geometry)
        window.emplace(*geometry);
    } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY && window) {
      window->add(reinterpret_cast<const xcb_damage_notify_event_t*>(event.get())->area);
      if (window->complete())
        painted = Clock::now() - started;
    }
  }

  const QRect settings = layout::pixels(layout::kFrames[layout::Settings].geometry);
  const QPoint refresh = settings.topLeft() + layout::pixels(layout::kRefreshButton).center();
  click(connection, root, window->left() + refresh.x(), window->top() + refresh.y());
  for (const auto limit = Clock::now() + kClickTimeout;
       Clock::now() < limit && nextEvent(connection, Clock::now() + kQuietAfterClick);) {
  }

  kill(program, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(program, &status, 0, &usage);
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM)
    fail("the program ended before it was stopped");
  xcb_disconnect(connection);
  std::printf("%.2f %ld\n", std::chrono::duration<double, std::milli>(*painted).count(), usage.ru_maxrss);
  return 0;
}
