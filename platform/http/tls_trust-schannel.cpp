// libcurl's header first: it brings winsock2.h, which must come before
// windows.h.
#include "platform/http/tls_trust.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/base/wide_text.h"
#include "platform/http/curl_options.h"

namespace http {
namespace {

// libcurl's bound for a CA file.
constexpr DWORD kMaxCaFileSize = 1 << 20;

// The bytes of the CA file at `path`, opened by its UTF-16 name; nothing
// when it is not a file of at most kMaxCaFileSize bytes that can be read.
std::optional<std::string> readCaFile(const std::string& path) {
  const HANDLE file = CreateFileW(base::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> bytes;
  LARGE_INTEGER size;
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart <= kMaxCaFileSize) {
    bytes.emplace(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr)) bytes.reset();
    else bytes->resize(read);
  }
  CloseHandle(file);
  return bytes;
}

}  // namespace

// Schannel takes no CA directories (libcurl refuses the directory options
// there, even to clear them). libcurl, built without UNICODE, opens a CA
// file by its name in the ANSI code page, which cannot spell every path: a
// name outside ASCII is read here, by its UTF-16 form, and its bytes handed
// over instead. A file that cannot be read here goes to libcurl by name,
// so that it is refused in libcurl's words.
base::Status UseTrustStore(CURL* curl, const TrustStore& trust) {
  const bool ascii = std::all_of(trust.ca_file.begin(), trust.ca_file.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::optional<std::string> bytes;
  if (!ascii) bytes = readCaFile(trust.ca_file);
  const char* ca_file = bytes || trust.ca_file.empty() ? nullptr : trust.ca_file.c_str();
  TRY(SetOption(curl, CURLOPT_CAINFO, ca_file));
  TRY(SetOption(curl, CURLOPT_PROXY_CAINFO, ca_file));
  if (bytes) {
    curl_blob blob{bytes->data(), bytes->size(), CURL_BLOB_COPY};
    TRY(SetOption(curl, CURLOPT_CAINFO_BLOB, &blob));
    TRY(SetOption(curl, CURLOPT_PROXY_CAINFO_BLOB, &blob));
  }
  return {};
}

}  // namespace http
