#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/http/trust_store.h"

namespace http {
namespace {

constexpr std::string_view kSystemDirectories[] = {"/etc/ssl/certs", "/etc/pki/tls/certs",
                                                   "/system/etc/security/cacerts"};
constexpr std::string_view kSystemBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Gentoo
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // CentOS, RHEL 7
    "/etc/ssl/cert.pem",                                  // Alpine
};

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// A certificate's name in a hashed directory, such as 3513523f.0.
bool IsHashName(const char* name) {
  const std::size_t length = std::strlen(name);
  if (length < 10 || name[8] != '.') return false;
  for (std::size_t i = 0; i < 8; ++i)
    if (std::strchr("0123456789abcdef", name[i]) == nullptr) return false;
  for (std::size_t i = 9; i < length; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// Whether the directory holds certificates under their hash names, so
// that they can be looked up one at a time.
bool IsHashedDirectory(std::string_view path) {
  DIR* directory = ::opendir(std::string(path).c_str());
  if (directory == nullptr) return false;
  bool hashed = false;
  while (const dirent* entry = ::readdir(directory)) {
    if (IsHashName(entry->d_name)) {
      hashed = true;
      break;
    }
  }
  ::closedir(directory);
  return hashed;
}

bool IsFile(std::string_view path) {
  struct stat info;
  return ::stat(std::string(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

template <std::size_t N>
std::string FirstOf(const std::string_view (&paths)[N], bool (*usable)(std::string_view)) {
  for (const std::string_view path : paths)
    if (usable(path)) return std::string(path);
  return {};
}

}  // namespace

TrustStore FindTrustStore() {
  const std::string file = Variable("SSL_CERT_FILE");
  const std::string dirs = Variable("SSL_CERT_DIR");
  if (!file.empty() && !dirs.empty()) return {file, dirs};

  const std::string system_dir = FirstOf(kSystemDirectories, IsHashedDirectory);
  TrustStore store{file, dirs};
  if (store.ca_file.empty() && system_dir.empty()) store.ca_file = FirstOf(kSystemBundles, IsFile);
  // The system directory holds what the system bundle holds, so it stands
  // in for whichever of the two the environment left unset.
  if (!system_dir.empty()) store.ca_dirs += (store.ca_dirs.empty() ? "" : ":") + system_dir;
  return store;
}

}  // namespace http
