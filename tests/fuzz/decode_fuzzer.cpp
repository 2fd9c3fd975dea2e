// SPDX-License-Identifier: MIT
// Fuzz target: decoding a body with its Content-Type, then scanning what it decodes to.
// The input's first line is the Content-Type, the rest the body.
#include "link/decode.h"
#include "tests/fuzz/fuzz_checks.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view contentType =
      newline == std::string_view::npos ? std::string_view{} : input.substr(0, newline);
  const std::string_view body = newline == std::string_view::npos ? input : input.substr(newline + 1);
  kalvoro::test::scanAndCheck(kalvoro::decodeBody(body, contentType).value_or(std::u16string()));
  return 0;
}
