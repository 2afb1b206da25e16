#include "platform/http/curl_transfer.h"

#include <charconv>
#include <new>
#include <stdexcept>

#include "platform/http/exchange_trace.h"

namespace http {

// Runs `keep`; false if it ran out of memory, which then sets
// out_of_memory and frees the body kept so far, so that the error can be
// told.
template <typename Keep>
bool Transfer::withMemory(const Keep& keep) {
  try {
    keep();
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {  // longer than a string can be in this process
  }
  out_of_memory = true;
  std::string().swap(response.body);
  return false;
}

std::size_t Transfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
  Transfer& transfer = *static_cast<Transfer*>(self);
  const std::size_t length = size * count;
  if (transfer.keep_body && transfer.body_limit && length > *transfer.body_limit - transfer.response.body.size()) {
    transfer.over_limit = true;
    return 0;  // ends the transfer with a write error
  }
  if (!transfer.withMemory([&] { transfer.keepBody(std::string_view(data, length)); })) return 0;
  transfer.body_size += length;
  return length;
}

std::size_t Transfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
  Transfer& transfer = *static_cast<Transfer*>(self);
  if (!transfer.withMemory([&] { transfer.keepHeaderLine(std::string_view(data, size * count)); })) return 0;
  transfer.head_size += size * count;
  return size * count;
}

int Transfer::OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* self) {
  Transfer& transfer = *static_cast<Transfer*>(self);
  if (type == CURLINFO_HEADER_OUT) transfer.withMemory([&] { transfer.request_head.append(data, size); });
  return 0;
}

void Transfer::keepBody(std::string_view data) {
  std::string& body = response.body;
  if (keep_body) {
    if (body_size == 0) reserveForBody();
    body.append(data);
  } else if (tracing && body.size() < kShownBody + kBodyLookahead) {
    // Only what the trace can show is kept of a dropped body.
    body.append(data.substr(0, kShownBody + kBodyLookahead - body.size()));
  }
}

void Transfer::keepHeaderLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new response, after an informational one (such as 103 Early
    // Hints): its lines go, but their secrets are learnt first, as
    // libcurl's jar keeps its cookies.
    if (redactor != nullptr)
      for (const std::string& seen : response_head) redactor->HeaderLine(seen);
    response.headers = {};
    response_head.clear();
    head_complete = false;
  } else if (line.empty()) {
    head_complete = true;
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos && !line.starts_with(' ')) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    response.headers.Add(line.substr(0, colon), std::string(value));
  }
  if (redactor != nullptr && !line.empty()) response_head.emplace_back(line);
}

// A body of a length given as it came (not compressed) is read into room
// made for it at once, so that it is never copied while it grows. If the
// room cannot be had, the body grows as it arrives.
void Transfer::reserveForBody() {
  const auto length = response.headers.Get("Content-Length");
  if (!length || response.headers.Get("Content-Encoding")) return;
  std::size_t bytes = 0;
  const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), bytes);
  if (error != std::errc() || end != length->data() + length->size()) return;
  if (body_limit && bytes > *body_limit) return;
  try {
    response.body.reserve(bytes);
  } catch (const std::bad_alloc&) {  // no memory, or a length no response has
  } catch (const std::length_error&) {
  }
}

std::string Transfer::Failure(CURLcode code) const {
  if (over_limit) return "net/http: response body larger than " + std::to_string(*body_limit) + " bytes";
  if (out_of_memory || (code == CURLE_OUT_OF_MEMORY && head_complete))
    return "the response is too large for this process's memory (" + std::to_string(head_size + body_size) +
           " bytes read)";
  // libcurl holds a header line in a buffer of limited size, and says no
  // more than "out of memory" when a line would overflow it.
  if (code == CURLE_OUT_OF_MEMORY && !head_complete)
    return "net/http: server response headers exceeded libcurl's limit (" + std::to_string(CURL_MAX_HTTP_HEADER) +
           " bytes a line)";
  return error[0] != '\0' ? error : curl_easy_strerror(code);
}

}  // namespace http
