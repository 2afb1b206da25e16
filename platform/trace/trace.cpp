#include "platform/trace/trace.h"

#include <ctime>

#include "platform/base/clock.h"
#include "platform/base/private_file.h"
#include "platform/base/text.h"

namespace trace {
namespace {

std::string Now() {
  const std::tm utc = base::UtcTime(std::time(nullptr));
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return stamp;
}

}  // namespace

base::Result<std::unique_ptr<Trace>> Trace::Open(std::string_view cf_trace, std::FILE* standard_error) {
  if (cf_trace.empty() || base::EqualsIgnoringCase(cf_trace, "false")) return std::unique_ptr<Trace>();
  if (base::EqualsIgnoringCase(cf_trace, "true")) return std::make_unique<Trace>(standard_error);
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
