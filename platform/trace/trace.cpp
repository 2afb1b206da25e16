#include "platform/trace/trace.h"

#include <ctime>

#include "platform/base/private_file.h"

namespace trace {
namespace {

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return stamp;
}

}  // namespace

base::Result<std::unique_ptr<Trace>> Trace::Open(std::string_view cf_trace, std::FILE* standard_error) {
  if (cf_trace.empty() || EqualsIgnoringCase(cf_trace, "false")) return std::unique_ptr<Trace>();
  if (EqualsIgnoringCase(cf_trace, "true")) return std::make_unique<Trace>(standard_error);
  TRY_ASSIGN(std::FILE* file, base::OpenPrivateForAppending(std::string(cf_trace)));
  return std::make_unique<Trace>(file, true);
}

Trace::~Trace() {
  if (owned_) std::fclose(out_);
}

void Trace::Block(std::string_view kind, std::string_view text) {
  std::string block = "\n" + std::string(kind) + ": [" + Now() + "]\n" + redactor_.Scrub(std::string(text));
  if (!block.ends_with('\n')) block += '\n';
  std::fwrite(block.data(), 1, block.size(), out_);
  std::fflush(out_);
}

}  // namespace trace
