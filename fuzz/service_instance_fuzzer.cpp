// The reading of the Cloud Controller's responses (a list of instances, an
// instance's shared spaces, an error), on any bytes: it may refuse them,
// but never crash or throw, and an instance it takes is the one of the name
// asked for.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/cloudcontroller/response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  if (const auto listed = cloudcontroller::ReadServiceInstance(body, "db"); listed.ok() && listed->record.Name != "db")
    __builtin_trap();
  (void)cloudcontroller::ListsSpace(body, "i", "space-1");
  (void)cloudcontroller::ResponseError(http::Response{401, {}, std::string(body)});
  return 0;
}
