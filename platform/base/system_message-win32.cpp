/*
 * Asks Windows for an error's text in UTF-16, converts it to UTF-8 and cuts its ending.
 */
#include <windows.h>

#include "platform/base/system_message.h"
#include "platform/base/wide_string.h"

namespace base {

std::string SystemMessage(unsigned long error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer through this argument, hence the cast.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? Utf8(std::wstring_view(text, length)) : "error " + std::to_string(error);
  // On failure the pointer is still null, which LocalFree accepts.
  LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

}  // namespace base
