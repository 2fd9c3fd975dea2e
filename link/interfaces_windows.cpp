// SPDX-License-Identifier: MIT
// The computer's network interfaces, as Windows lists its adapters.
#include "link/interfaces.h"

#include <winsock2.h>

#include <iphlpapi.h>

#include <vector>

namespace kalvoro {
namespace {

std::vector<Adapter> adapters() {
  constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // The list can grow between asking for its size and reading it.
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result =
        GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  std::vector<Adapter> listed;
  if (result != NO_ERROR)
    return listed;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next)
    listed.push_back({adapter->FriendlyName ? std::u16string(reinterpret_cast<const char16_t*>(adapter->FriendlyName))
                                            : std::u16string(),
                      adapter->AdapterName ? adapter->AdapterName : "",
                      adapter->Ipv6IfIndex != 0 ? adapter->Ipv6IfIndex : adapter->IfIndex});
  return listed;
}

} // namespace

std::optional<unsigned long> interfaceIndex(std::u16string_view name) { return adapterIndex(adapters(), name); }

} // namespace kalvoro
