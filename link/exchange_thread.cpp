// SPDX-License-Identifier: MIT
#include "link/exchange_thread.h"

#include <utility>

namespace kalvoro {

ExchangeThread::ExchangeThread(Ended ended)
    : ended_(std::move(ended)), thread_([this](const std::stop_token& stop) { run(stop); }) {}

// The thread then stops waiting for the next exchange, and is joined.
ExchangeThread::~ExchangeThread() { abandon(); }

void ExchangeThread::start(Exchange exchange, const Timeouts& timeouts) {
  {
    const std::lock_guard lock(mutex_);
    next_ = Started{std::move(exchange), timeouts};
    abandoned_ = std::stop_source();
  }
  started_.notify_one();
}

void ExchangeThread::abandon() {
  const std::lock_guard lock(mutex_);
  next_.reset();
  abandoned_.request_stop();
}

void ExchangeThread::run(const std::stop_token& stop) {
  for (;;) {
    Started next;
    std::stop_token abandoned;
    {
      std::unique_lock lock(mutex_);
      started_.wait(lock, stop, [this] { return next_.has_value(); });
      if (stop.stop_requested() || !next_)
        return;
      next = std::move(*next_);
      next_.reset();
      abandoned = abandoned_.get_token();
    }
    const Exchange& exchange = next.exchange;
    Answer answer =
        request({exchange.address, exchange.port, exchange.password}, exchange.param, next.timeouts, abandoned);
    if (!abandoned.stop_requested())
      ended_(std::move(answer));
  }
}

} // namespace kalvoro
