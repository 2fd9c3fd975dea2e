// SPDX-License-Identifier: MIT
// The simulated module's HTTP face: GET /current_state.xml with the password and one command.
#include "sim/simulator.h"

#include "sim/exclusive_port.h"

#include <httplib.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string_view>

namespace kalvoro::sim {
namespace {

// Enough of windows-1251 for the Russian names: ASCII, the Cyrillic alphabet with Ё and ё, and °.
std::string toWindows1251(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      continue;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const char32_t c = length == 2 && i + 1 < utf8.size()
                           ? ((lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)
                           : 0;
    i += length - 1;
    if (c >= U'\u0410' && c <= U'\u044F')
      out += static_cast<char>(0xC0 + (c - U'\u0410'));
    else if (c == U'\u0401')
      out += '\xA8';
    else if (c == U'\u0451')
      out += '\xB8';
    else if (c == U'\u00B0')
      out += '\xB0';
    else
      out += '?';
  }
  return out;
}

} // namespace

// Each mode's behaviour is written in its row, where it may use the simulator's own means.
std::span<const FaultMode> Simulator::faultModes() {
  using httplib::Request;
  using httplib::Response;
  static constexpr FaultMode modes[] = {
      {Fault::Silent, "silent", "accept the connection and never answer",
       [](Simulator& simulator, const Request&, Response&) {
         while (simulator.pause(std::chrono::hours(1))) {
         }
       }},
      {Fault::Trickle, "trickle", "answer one byte every half second",
       [](Simulator& simulator, const Request&, Response& response) {
         response.set_chunked_content_provider(
             "text/xml", [&simulator, document = simulator.state()](std::size_t offset, httplib::DataSink& sink) {
               if (offset >= document.size()) {
                 sink.done();
                 return true;
               }
               return simulator.pause(simulator.options_.trickleDelay) && sink.write(document.data() + offset, 1);
             });
       }},
      {Fault::Cut, "cut", "close the connection half-way through the body",
       [](Simulator& simulator, const Request&, Response& response) {
         const std::string document = simulator.state();
         response.set_content_provider(document.size(), "text/xml",
                                       [document](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         sink.write(document.data(), document.size() / 2);
                                         return false; // drops the connection
                                       });
       }},
      {Fault::Endless, "endless", "send a body that never ends",
       [](Simulator& simulator, const Request&, Response& response) {
         response.set_chunked_content_provider("text/xml", [&simulator](std::size_t, httplib::DataSink& sink) {
           static const std::string chunk = [] {
             std::string text;
             while (text.size() < std::size_t{64} * 1024)
               text += "<DigitalInput1><Name>again</Name>";
             return text;
           }();
           return simulator.pause(std::chrono::milliseconds(0)) && sink.write(chunk.data(), chunk.size());
         });
       }},
      {Fault::Redirect, "redirect", "answer with a redirect to the next port",
       [](Simulator&, const Request& request, Response& response) {
         response.set_redirect("http://127.0.0.1:" + std::to_string(request.local_port + 1) + request.target);
         response.set_content("Moved.\n", "text/plain");
       }},
      {Fault::Status, "status", "answer with the --status code and an HTML page",
       [](Simulator& simulator, const Request&, Response& response) {
         const int status = simulator.options_.faultStatus;
         response.status = status;
         response.set_content("<html><body><h1>" + std::to_string(status) + "</h1></body></html>\n", "text/html");
       }},
      {Fault::Charset, "charset", "send the document in windows-1251, with Russian names",
       [](Simulator& simulator, const Request& request, Response& response) {
         auto document = simulator.carryOut(request, response);
         if (!document)
           return;
         document->replace(document->find("UTF-8"), 5, "windows-1251");
         response.set_content(toWindows1251(*document), "text/xml; charset=windows-1251");
       },
       Names::Russian},
      {Fault::Garbage, "garbage", "send random bytes",
       [](Simulator&, const Request&, Response& response) {
         std::mt19937 random(7171);
         std::string bytes(4096, '\0');
         for (char& byte : bytes)
           byte = static_cast<char>(random());
         response.set_content(bytes, "application/octet-stream");
       }},
      {Fault::Slow, "slow", "carry out every request, but answer it only after a second",
       [](Simulator& simulator, const Request& request, Response& response) {
         if (simulator.pause(simulator.options_.slowDelay))
           answerNormally(simulator, request, response);
       }},
  };
  return modes;
}

const FaultMode& Simulator::modeOf(Fault fault) {
  static constexpr FaultMode normal{Fault::None, "", "", &Simulator::answerNormally};
  if (fault == Fault::None)
    return normal;
  for (const FaultMode& mode : faultModes())
    if (mode.fault == fault)
      return mode;
  throw std::invalid_argument("a fault without its row in Simulator::faultModes()");
}

std::optional<Fault> faultNamed(std::string_view name) {
  for (const FaultMode& mode : Simulator::faultModes())
    if (name == mode.name)
      return mode.fault;
  return std::nullopt;
}

std::string maskedTarget(const std::string& target) {
  std::string masked = target;
  std::size_t at = masked.find('?');
  while (at != std::string::npos) {
    const std::size_t start = at + 1;
    const std::size_t end = masked.find('&', start);
    const std::size_t length = (end == std::string::npos ? masked.size() : end) - start;
    if (masked.compare(start, 3, "pw=") == 0 && length >= 3)
      masked.replace(start + 3, length - 3, "***");
    at = masked.find('&', start);
  }
  return masked;
}

Simulator::Simulator(SimulatorOptions options)
    : options_(std::move(options)), mode_(modeOf(options_.fault)), server_(std::make_unique<httplib::Server>()),
      module_(options_.lockedOutput, mode_.names, options_.inputs) {
  server_->set_socket_options(claimPortAlone);
  server_->Get("/current_state.xml", [this](const httplib::Request& request, httplib::Response& response) {
    {
      const std::lock_guard lock(mutex_);
      ++requests_;
    }
    mode_.answer(*this, request, response);
    // Logged before the answer leaves, so that whoever reads the log after the answer finds the line.
    log(request.method + " " + maskedTarget(request.target) + " -> " +
        std::to_string(response.status == -1 ? 200 : response.status));
  });
}

Simulator::~Simulator() { stop(); }

void Simulator::log(const std::string& line) {
  std::function<void(const std::string&)> log;
  {
    const std::lock_guard lock(mutex_);
    log = log_;
  }
  if (log)
    log(line);
}

bool Simulator::pause(std::chrono::milliseconds time) {
  std::unique_lock lock(stopMutex_);
  return !stopSignal_.wait_for(lock, time, [this] { return stopping_; });
}

std::string Simulator::state() {
  const std::lock_guard lock(mutex_);
  return module_.document();
}

std::optional<std::string> Simulator::carryOut(const httplib::Request& request, httplib::Response& response) {
  const std::lock_guard lock(mutex_);
  if (!request.has_param("pw") || request.get_param_value("pw") != options_.password) {
    response.status = 401;
    response.set_content("Wrong password.\n", "text/plain");
    return std::nullopt;
  }
  for (const auto& [key, value] : request.params)
    module_.apply(key, value);
  return module_.document();
}

void Simulator::answerNormally(Simulator& simulator, const httplib::Request& request, httplib::Response& response) {
  if (const auto document = simulator.carryOut(request, response))
    response.set_content(*document, "text/xml; charset=utf-8");
}

void Simulator::setLog(std::function<void(const std::string&)> log) {
  const std::lock_guard lock(mutex_);
  log_ = std::move(log);
}

std::optional<int> Simulator::start(const std::string& address, int port) {
  const int bound = port == 0 ? server_->bind_to_any_port(address) : (server_->bind_to_port(address, port) ? port : -1);
  if (bound <= 0)
    return std::nullopt;
  listening_ended_ = false;
  workers_ready_ = false;
  // httplib says it runs before it has made its worker threads. Waiting for them as well keeps their
  // cost (under Wine a megabyte of working set each) out of whatever the caller measures next.
  server_->new_task_queue = [this] {
    auto* workers = new httplib::ThreadPool(CPPHTTPLIB_THREAD_POOL_COUNT);
    workers_ready_ = true;
    return workers;
  };
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listening_ended_ = true;
  });
  // A stop() before the listening loop runs would be lost, so wait until it does.
  while (!(server_->is_running() && workers_ready_) && !listening_ended_)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return bound;
}

void Simulator::stop() {
  if (!thread_.joinable())
    return;
  {
    // Handlers that are waiting must let go first, or the server cannot stop.
    const std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopSignal_.notify_all();
  server_->stop();
  thread_.join();
}

bool Simulator::output(int n) const {
  const std::lock_guard lock(mutex_);
  return module_.output(n);
}

int Simulator::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

} // namespace kalvoro::sim
