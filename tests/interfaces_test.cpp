// SPDX-License-Identifier: MIT
// The interface a link-local address's zone names: Windows' adapters by their friendly names, and this
// computer's own interfaces.
#include "link/interfaces.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kalvoro::test {
namespace {

TEST(Interfaces, AnAdapterIsFoundByItsFriendlyNameOrItsAdapterName) {
  const std::vector<Adapter> adapters = {
      {u"Ethernet", "{11111111-0000-0000-0000-000000000001}", 12},
      {u"Ethernet 2", "{11111111-0000-0000-0000-000000000002}", 7},
      {u"Wi-Fi", "{11111111-0000-0000-0000-000000000003}", 19},
      {u"Loopback Pseudo-Interface 1", "{11111111-0000-0000-0000-000000000004}", 1},
      {u"Wi-Fi", "{11111111-0000-0000-0000-000000000005}", 23},
  };
  struct Case {
    std::u16string_view name;
    std::optional<unsigned long> index;
  };
  const Case cases[] = {
      {u"Ethernet", 12},
      {u"ethernet", 12},
      {u"Ethernet 2", 7},
      {u"Wi-Fi", 19},
      {u"WI-FI", 19},
      {u"{11111111-0000-0000-0000-000000000005}", 23},
      {u"Ethernet 3", std::nullopt},
      {u"Ether", std::nullopt},
      {u"eth0", std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(adapterIndex(adapters, c.name), c.index);
  }
}

TEST(Interfaces, TheLoopbackIsFoundAndANameNoInterfaceHasIsNot) {
#ifdef _WIN32
  // Windows calls its loopback adapter so; Wine names each adapter after the host's interface.
  EXPECT_TRUE(interfaceIndex(u"Loopback Pseudo-Interface 1") || interfaceIndex(u"lo"));
#else
  EXPECT_NE(interfaceIndex(u"lo"), std::nullopt);
#endif
  EXPECT_EQ(interfaceIndex(u"no-such-if9"), std::nullopt);
}

} // namespace
} // namespace kalvoro::test
