// SPDX-License-Identifier: MIT
// Exchanges with the module on a thread of their own, one at a time, so that whoever starts one goes
// on with its own work while the module answers.
#pragma once

#include "link/exchange.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace kalvoro {

class ExchangeThread {
public:
  /// Takes the answer of an exchange; runs on the exchange's thread.
  using Ended = std::function<void(Answer)>;

  /// An exchange to make: the settings as typed and the command, kept until it starts.
  struct Exchange {
    std::u16string address;
    std::u16string port;
    std::u16string password;
    std::u16string param;
  };

  explicit ExchangeThread(Ended ended);
  /// Abandons the exchange under way, as abandon() does.
  ~ExchangeThread();
  ExchangeThread(const ExchangeThread&) = delete;
  ExchangeThread& operator=(const ExchangeThread&) = delete;

  /// Starts the exchange of request() with these settings and this command, once the one before has
  /// ended; its answer goes to `ended`.
  void start(Exchange exchange, const Timeouts& timeouts);
  /// Ends the exchange under way, if there is one, at once and without telling its end. A request
  /// already sent may still be carried out by the module.
  void abandon();

private:
  struct Started {
    Exchange exchange;
    Timeouts timeouts;
  };

  void run(const std::stop_token& stop);

  const Ended ended_;
  std::mutex mutex_;
  std::condition_variable_any started_;
  std::optional<Started> next_;
  std::stop_source abandoned_;
  // Last, so that it stops and is joined before what it uses goes.
  std::jthread thread_;
};

} // namespace kalvoro
