// SPDX-License-Identifier: MIT
// Fuzz target: the status document scan, on any text.
#include "link/decode.h"
#include "tests/fuzz/fuzz_checks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kalvoro::test::scanAndCheck(kalvoro::fromUtf8({reinterpret_cast<const char*>(data), size}));
  return 0;
}
