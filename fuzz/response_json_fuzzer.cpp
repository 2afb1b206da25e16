// The prepare command's reading of the dashboard's response, on any bytes:
// it may refuse them, but never crash, and what it accepts it can write.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/plugin/response_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  if (const auto response = plugin::ReadResponseJSON(body); response.ok()) {
    const std::string written = plugin::WriteResponseJSON(*response);
    // What is written reads back as the same record.
    const auto again = plugin::ReadResponseJSON(written);
    if (!again.ok() || again->BackupGUID != response->BackupGUID || again->Plan != response->Plan) __builtin_trap();
  }
  return 0;
}
