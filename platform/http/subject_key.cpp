#include "platform/http/subject_key.h"

#include <openssl/x509.h>

namespace http {

std::optional<std::uint32_t> SubjectKey(const X509_NAME* name) {
  int ok = 0;
  const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
  if (ok != 1) return std::nullopt;
  return static_cast<std::uint32_t>(hash);
}

std::optional<std::uint32_t> SubjectKeyOfDer(std::string_view name_der) {
  const auto* p = reinterpret_cast<const unsigned char*>(name_der.data());
  X509_NAME* name = d2i_X509_NAME(nullptr, &p, static_cast<long>(name_der.size()));
  if (name == nullptr) return std::nullopt;
  const bool whole = p == reinterpret_cast<const unsigned char*>(name_der.data() + name_der.size());
  const auto key = whole ? SubjectKey(name) : std::nullopt;
  X509_NAME_free(name);
  return key;
}

}  // namespace http
