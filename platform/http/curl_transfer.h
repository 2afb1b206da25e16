// What one request collects while libcurl runs it: libcurl's callbacks
// write the response, its heads and the request's head as sent into it.
// No exception may pass through libcurl, so a callback that runs out of
// memory ends the transfer instead, and Failure says so.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/message.h"
#include "platform/trace/redact.h"

namespace http {

struct Transfer {
  Transfer(const Request& request, bool tracing, trace::Redactor* redactor)
      : keep_body(!request.discard_response_body),
        body_limit(request.max_response_body),
        tracing(tracing),
        redactor(redactor) {}

  // libcurl's write, header and debug callbacks, `self` the Transfer.
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
  static int OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* self);

  /// The words for a transfer that ended in `code`.
  std::string Failure(CURLcode code) const;

  const bool keep_body;
  const std::optional<std::size_t> body_limit;
  const bool tracing;
  // Learns the secrets of every head; request_head and response_head are
  // collected when it is set.
  trace::Redactor* const redactor;
  bool over_limit = false;
  bool out_of_memory = false;
  Response response;
  std::size_t body_size = 0;               // received, kept or not
  std::size_t head_size = 0;               // of every response head received
  bool head_complete = false;              // the final response's fields have all come
  std::string request_head;                // as sent, when keeping heads
  std::vector<std::string> response_head;  // status line and fields, when keeping heads
  char error[CURL_ERROR_SIZE] = {};

 private:
  template <typename Keep>
  bool withMemory(const Keep& keep);
  void keepBody(std::string_view data);
  void keepHeaderLine(std::string_view line);
  void reserveForBody();
};

}  // namespace http
