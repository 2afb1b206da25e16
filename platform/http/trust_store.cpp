#include "platform/http/trust_store.h"

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string_view>

namespace http {
namespace {

#ifdef _WIN32
// Schannel checks against the system store unless given a CA file, and
// takes no CA directories.
constexpr bool kCaDirectories = false;
constexpr std::string_view kSystemDirectories[] = {""};
constexpr std::string_view kSystemBundles[] = {""};
#else
constexpr bool kCaDirectories = true;
constexpr std::string_view kSystemDirectories[] = {"/etc/ssl/certs", "/etc/pki/tls/certs",
                                                   "/system/etc/security/cacerts"};
constexpr std::string_view kSystemBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Gentoo
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // CentOS, RHEL 7
    "/etc/ssl/cert.pem",                                  // Alpine
};
#endif

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Whether the directory holds certificates under their hash names, such as
// 3513523f.0, so that they can be looked up one at a time.
bool IsHashedDirectory(std::string_view path) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() >= 10 && name[8] == '.' && name.find_first_not_of("0123456789abcdef") == 8) return true;
  }
  return false;
}

std::string FirstExisting(std::span<const std::string_view> paths, bool (*usable)(std::string_view)) {
  for (const std::string_view path : paths)
    if (!path.empty() && usable(path)) return std::string(path);
  return {};
}

bool IsFile(std::string_view path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

TrustStore FindTrustStore() {
  const std::string file = Variable("SSL_CERT_FILE");
  const std::string dirs = kCaDirectories ? Variable("SSL_CERT_DIR") : std::string();
  if (!file.empty() && !dirs.empty()) return {file, dirs};

  const std::string system_dir = FirstExisting(kSystemDirectories, IsHashedDirectory);
  TrustStore store{file, dirs};
  if (store.ca_file.empty() && system_dir.empty()) store.ca_file = FirstExisting(kSystemBundles, IsFile);
  // The system directory holds what the system bundle holds, so it stands
  // in for whichever of the two the environment left unset.
  if (!system_dir.empty()) store.ca_dirs += (store.ca_dirs.empty() ? "" : ":") + system_dir;
  return store;
}

}  // namespace http
