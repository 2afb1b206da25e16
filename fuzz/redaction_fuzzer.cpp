// The trace's redaction on any bytes: a private header line never shows its
// value, and a JSON body comes out as JSON in which every private key holds
// only the hiding mark.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/trace/redact.h"

namespace {

// Whether every value under a private key is the mark, at any depth.
bool hidden(const nlohmann::json& value) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (trace::IsPrivateKey(key) ? member != std::string(trace::kHidden) : !hidden(member)) return false;
    }
  } else if (value.is_array()) {
    for (const auto& element : value)
      if (!hidden(element)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  trace::Redactor redactor;

  const std::string line = redactor.HeaderLine(input);
  if (const auto colon = input.find(':');
      colon != std::string::npos && trace::IsPrivateHeader(input.substr(0, colon))) {
    if (line != input.substr(0, colon) + ": " + std::string(trace::kHidden)) __builtin_trap();
  }

  const std::string body = redactor.Body(input);
  if (nlohmann::json::accept(input)) {
    const auto shown = nlohmann::json::parse(body, nullptr, false);
    if (shown.is_discarded() || !hidden(shown)) __builtin_trap();
  }
  return 0;
}
