// libcurl's header first: it brings winsock2.h, which must come before
// windows.h.
#include "platform/http/tls_trust.h"

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/base/system_message.h"
#include "platform/base/wide_string.h"
#include "platform/http/curl_options.h"

namespace http {
namespace {

// libcurl's bound for a CA file it reads itself, kept for the file read
// here.
constexpr LONGLONG kMaxCaFileSize = 1 << 20;

// The bytes of the CA file at `path` (UTF-8), opened by its UTF-16 name;
// an error naming the file and why it cannot be read whole.
base::Result<std::string> readCaFile(const std::string& path) {
  const auto failed = [&path](const std::string& why) { return base::Error("SSL_CERT_FILE: " + path + ": " + why); };
  const std::wstring wide = base::Wide(path);
  const HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return failed("a directory, not a CA file");
    return failed(base::SystemMessage(error));
  }
  std::string bytes;
  std::string why;
  LARGE_INTEGER size;
  if (GetFileType(file) != FILE_TYPE_DISK) why = "not a file on a disk";
  else if (!GetFileSizeEx(file, &size)) why = base::SystemMessage(GetLastError());
  else if (size.QuadPart > kMaxCaFileSize)
    why = std::to_string(size.QuadPart) + " bytes, over the " + std::to_string(kMaxCaFileSize) +
          " that a CA file may hold";
  else {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    // Read until the size is reached or the file ends: one that shrank
    // since its size was read gives fewer bytes, one that grew is cut at
    // that size, as libcurl would.
    std::size_t total = 0;
    DWORD read = 1;
    while (why.empty() && total < bytes.size() && read > 0) {
      if (!ReadFile(file, bytes.data() + total, static_cast<DWORD>(bytes.size() - total), &read, nullptr))
        why = base::SystemMessage(GetLastError());
      else total += read;
    }
    bytes.resize(total);
  }
  CloseHandle(file);
  if (!why.empty()) return failed(why);
  return bytes;
}

}  // namespace

// Schannel takes no CA directories (libcurl refuses the directory options
// there, even to clear them). libcurl, built without UNICODE, would open a
// CA file by its name in the ANSI code page, where a name outside ASCII
// names another file: the file is read here, by its UTF-16 name, and
// libcurl gets its bytes and never a name. A file that cannot be read whole
// is an error here; nothing falls back to libcurl reading a path.
base::Status UseTrustStore(CURL* curl, const TrustStore& trust) {
  TRY(SetOption(curl, CURLOPT_CAINFO, static_cast<const char*>(nullptr)));
  TRY(SetOption(curl, CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr)));
  if (trust.ca_file.empty()) return {};
  TRY_ASSIGN(std::string bytes, readCaFile(trust.ca_file));
  curl_blob blob{bytes.data(), bytes.size(), CURL_BLOB_COPY};
  TRY(SetOption(curl, CURLOPT_CAINFO_BLOB, &blob));
  TRY(SetOption(curl, CURLOPT_PROXY_CAINFO_BLOB, &blob));
  return {};
}

std::string NameCaFile(std::string failure, const TrustStore& trust) {
  static constexpr std::string_view kBlob = "'(memory blob)'";
  if (const std::size_t at = failure.find(kBlob); at != std::string::npos && !trust.ca_file.empty())
    failure.replace(at, kBlob.size(), "'" + trust.ca_file + "'");
  return failure;
}

}  // namespace http
