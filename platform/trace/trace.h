// The trace of what the plugin exchanges with the dashboard and the CLI,
// switched on by CF_TRACE as the cf CLI itself is: "true" writes it to the
// standard error stream, any other value but "false" (any letter case) or
// the empty text names a file to append it to. Secrets are hidden (see
// redact.h). Each block is headed by its kind and the time:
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

#include "platform/base/error.h"
#include "platform/trace/redact.h"

namespace trace {

class Trace {
 public:
  /// The trace CF_TRACE's value asks for: none, standard error, or a file
  /// opened for appending (created readable by its owner only). An error
  /// when the file cannot be opened.
  static base::Result<std::unique_ptr<Trace>> Open(std::string_view cf_trace, std::FILE* standard_error = stderr);

  explicit Trace(std::FILE* out, bool owned = false) : out_(out), owned_(owned) {}
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  /// Writes one block, its text scrubbed of every secret met so far.
  void Block(std::string_view kind, std::string_view text);

  Redactor& redactor() { return redactor_; }

 private:
  std::FILE* out_;
  bool owned_;
  Redactor redactor_;
};

}  // namespace trace
