// The derivation of the instances API address from a dashboard URL,
// against a plain reference: every "service-instances", left to right and
// without overlaps, becomes "v1/instances".
#include <cstddef>
#include <cstdint>
#include <string>

#include "internal/disasterrecovery/dashboard_api.h"

namespace {

std::string reference(std::string text) {
  const std::string from = "service-instances";
  const std::string to = "v1/instances";
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  if (disasterrecovery::InstancesBaseUrl(url) != reference(url)) __builtin_trap();
  return 0;
}
