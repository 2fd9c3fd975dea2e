// SPDX-License-Identifier: MIT
// Fuzz target: a module state written as the simulator writes it reads back through the scan as it was.
#include "tests/fuzz/round_trip.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  const auto next = [&]() -> unsigned { return at < size ? data[at++] : 0; };
  if (!kalvoro::test::readsBack(kalvoro::test::generatedRoundTrip(next)))
    std::abort();
  return 0;
}
