// The trace of what the plugin exchanges with the dashboard and the CLI,
// switched on by CF_TRACE as the cf CLI itself is: "true" writes it to the
// standard error stream, any other value but "false" (any letter case) or
// the empty string names a file to append it to. Secrets are hidden by the
// run's Redactor (see redact.h), which the trace shares with the log's
// error and warning entries. A trace that cannot be written (its reader
// gone, its disk full, a write not taken within base::kAppendTimeout) is
// worth one warning on standard error, never the command: from then on
// nothing more is traced. Each block is headed by
// its kind and the time:
//
//   REQUEST: [2025-03-04T09:05:07Z]
//   POST /v1/instances/abc/disaster-recovery/prepare HTTP/1.1
//   Authorization: [PRIVATE DATA HIDDEN]
//   ...
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/logger.h"
#include "platform/trace/redact.h"

namespace trace {

class Trace {
 public:
  /// The trace CF_TRACE's value asks for: none, standard error, or a file
  /// opened for appending (created readable by its owner only). An error
  /// when the file cannot be opened at once (a FIFO that nobody reads
  /// included). Writing to a pipe whose reader has gone must not raise
  /// SIGPIPE (see base::IgnoreBrokenPipes).
  static base::Result<std::unique_ptr<Trace>> Open(std::string_view cf_trace, Redactor& redactor,
                                                   std::FILE* standard_error = stderr);

  /// A trace written to `out`, hiding what `redactor` knows, named `name`
  /// in the warning that a failed write gives on `warnings`.
  Trace(std::FILE* out, Redactor& redactor, bool owned = false, std::string name = "standard error",
        base::Logger warnings = base::Logger())
      : out_(out), owned_(owned), name_(std::move(name)), warnings_(warnings), redactor_(redactor) {}
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  /// Writes one block, its text scrubbed of every secret met so far; after
  /// a failed write, nothing.
  void Block(std::string_view kind, std::string_view text);

  /// The redaction itself, for the exchange trace's header lines and bodies.
  Redactor& redactor() { return redactor_; }

 private:
  void Close();

  std::FILE* out_;  // null once a write has failed
  bool owned_;
  std::string name_;
  base::Logger warnings_;
  Redactor& redactor_;
};

/// A log whose error and warning entries hide what `redactor` knows.
base::Logger ScrubbingLog(const Redactor& redactor, std::FILE* out = stderr);

}  // namespace trace
