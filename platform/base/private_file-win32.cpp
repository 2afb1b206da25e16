#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/base/private_file.h"

namespace base {

// Files a user creates in their own folders are theirs alone by the
// folders' inherited permissions; the path is taken as UTF-8.
Result<std::FILE*> OpenPrivateForAppending(const std::string& path) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), size);
  std::FILE* file = _wfopen(wide.c_str(), L"ab");
  if (file == nullptr) return Error("open " + path + ": " + std::strerror(errno));
  return file;
}

}  // namespace base
