#include <windows.h>

#include <string>

#include "platform/base/environment.h"
#include "platform/base/wide_string.h"

namespace base {

std::string EnvironmentVariable(const char* name) {
  // Names are ASCII: widened letter by letter.
  const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  // The size asked for includes the terminating zero; a value that grew
  // between the two calls is asked for again.
  std::wstring value;
  for (DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0); size > 0;) {
    value.assign(size, L'\0');
    const DWORD written = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    if (written < size) {
      value.resize(written);
      break;
    }
    size = written;
  }
  return Utf8(value);
}

}  // namespace base
