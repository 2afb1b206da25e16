#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/base/environment.h"
#include "platform/http/trust_store.h"

namespace http {
namespace {

enum class Kind { kHashedDirectory, kBundle };

struct Place {
  std::string_view path;
  Kind kind;
  std::string_view whose;  // the systems' names, separated by ", "
};

// The system's stores, in the order they are tried (see the list).
constexpr Place kPlaces[] = {
#define PLACE(path, kind, whose) {path, Kind::kind, whose},
#include "platform/http/trust_store_places.def"
#undef PLACE
};

// Whether `system` is among the names of `whose`; every place is of the
// empty system.
bool isOf(std::string_view whose, std::string_view system) {
  if (system.empty()) return true;
  for (;;) {
    const std::size_t comma = whose.find(", ");
    if (whose.substr(0, comma) == system) return true;
    if (comma == std::string_view::npos) return false;
    whose.remove_prefix(comma + 2);
  }
}

// A certificate's name in a hashed directory, such as 3513523f.0.
bool isHashName(const char* name) {
  const std::size_t length = std::strlen(name);
  if (length < 10 || name[8] != '.') return false;
  for (std::size_t i = 0; i < 8; ++i)
    if (std::strchr("0123456789abcdef", name[i]) == nullptr) return false;
  for (std::size_t i = 9; i < length; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// Whether the directory holds certificates under their hash names, so
// that they can be looked up one at a time. The first hash name answers,
// and in Debian's directory it is among the first few entries. readdir()
// asks the kernel for 32 KB of entries at once, which on ext4 means all of
// a few hundred, hashed and copied: 0.15 ms of every command that connects.
// On Linux they are asked for a few at a time instead.
#if defined(__linux__)
bool isHashedDirectory(const std::string& path) {
  const int directory = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return false;
  alignas(dirent64) char entries[512];  // room for the longest entry, 280 bytes
  bool hashed = false;
  ssize_t size = 0;
  while (!hashed && (size = ::getdents64(directory, entries, sizeof entries)) > 0) {
    for (ssize_t at = 0; at < size && !hashed;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      hashed = isHashName(entry->d_name);
      at += entry->d_reclen;
    }
  }
  ::close(directory);
  return hashed;
}
#else
bool isHashedDirectory(const std::string& path) {
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) return false;
  bool hashed = false;
  while (const dirent* entry = ::readdir(directory)) {
    if (isHashName(entry->d_name)) {
      hashed = true;
      break;
    }
  }
  ::closedir(directory);
  return hashed;
}
#endif

bool isFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The first place of that kind and system present under the root.
std::string firstOf(std::string_view root, Kind kind, std::string_view system) {
  for (const Place& place : kPlaces) {
    if (place.kind != kind || !isOf(place.whose, system)) continue;
    const std::string path = std::string(root) + std::string(place.path);
    if (kind == Kind::kHashedDirectory ? isHashedDirectory(path) : isFile(path)) return path;
  }
  return {};
}

}  // namespace

// The build's choice (CMake's DRP_TRUST_STORE_SYSTEM).
const std::string_view kTrustStoreSystem = DRP_TRUST_STORE_SYSTEM;

TrustStore FindTrustStore(std::string_view root, const std::string& cert_file, const std::string& cert_dir,
                          std::string_view system) {
  if (!cert_file.empty() && !cert_dir.empty()) return {cert_file, cert_dir};

  const std::string system_dir = firstOf(root, Kind::kHashedDirectory, system);
  TrustStore store{cert_file, cert_dir};
  if (store.ca_file.empty() && system_dir.empty()) store.ca_file = firstOf(root, Kind::kBundle, system);
  // The system directory holds what the system bundle holds, so it stands
  // in for whichever of the two the environment left unset.
  if (!system_dir.empty()) store.ca_dirs += (store.ca_dirs.empty() ? "" : ":") + system_dir;
  return store;
}

TrustStore FindTrustStore() {
  return FindTrustStore("", base::EnvironmentVariable("SSL_CERT_FILE"), base::EnvironmentVariable("SSL_CERT_DIR"),
                        kTrustStoreSystem);
}

}  // namespace http
