/*
 * Writes time-stamped blocks of text to standard error or to a file, as the setting given to Open
 * chooses. Block scrubs each text through the redactor before writing it. The first write that
 * fails closes the trace and logs one warning, and later blocks are dropped.
 */
#include "platform/trace/trace.h"

#include <ctime>

#include "platform/base/clock.h"
#include "platform/base/private_file.h"
#include "platform/base/strings.h"

namespace trace {
namespace {

std::string now() {
  const std::tm utc = base::UtcTime(std::time(nullptr));
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return stamp;
}

}  // namespace

base::Result<std::unique_ptr<Trace>> Trace::Open(std::string_view cf_trace, Redactor& redactor,
                                                 std::FILE* standard_error) {
  // No trace is a null pointer in a successful result, so callers test the pointer too.
  if (cf_trace.empty() || base::EqualsIgnoringCase(cf_trace, "false")) return std::unique_ptr<Trace>();
  const base::Logger warnings = ScrubbingLog(redactor, standard_error);
  if (base::EqualsIgnoringCase(cf_trace, "true"))
    return std::make_unique<Trace>(standard_error, redactor, false, "standard error", warnings);
  TRY_ASSIGN(std::FILE * file, base::OpenPrivateForAppending(std::string(cf_trace)));
  return std::make_unique<Trace>(file, redactor, true, std::string(cf_trace), warnings);
}

base::Logger ScrubbingLog(const Redactor& redactor, std::FILE* out) {
  // The redactor is held by reference: it must outlive the logger, and secrets it learns later are
  // hidden as well.
  return base::Logger(out, [&redactor](std::string text) { return redactor.Scrub(std::move(text)); });
}

Trace::~Trace() { Close(); }

void Trace::Close() {
  // Standard error is not owned and stays open. Clearing out_ lets the destructor call this again
  // after a failed write.
  if (owned_ && out_ != nullptr) std::fclose(out_);
  out_ = nullptr;
}

void Trace::Block(std::string_view kind, std::string_view text) {
  if (out_ == nullptr) return;
  std::string block = "\n" + std::string(kind) + ": [" + now() + "]\n" + redactor_.Scrub(std::string(text));
  if (!block.ends_with('\n')) block += '\n';
  // The file Open opened is written by AppendPrivate alone.
  const base::Status written = owned_ ? base::AppendPrivate(out_, block) : base::WriteStream(out_, block);
  if (written) return;
  Close();
  warnings_.Warning("CF_TRACE: write " + name_ + ": " + written.error().message() + "; going on without a trace");
}

}  // namespace trace
