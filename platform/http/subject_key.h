// The key a CA bundle's certificates are indexed by: OpenSSL's hash of a
// name's canonical form (X509_NAME_hash_ex), the hash a CA directory's file
// names are made of. Names that OpenSSL's X509_NAME_cmp finds equal have
// the same key; names that differ rarely do, and the lookup compares the
// names themselves.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace http {

/// The name's key; nullopt if OpenSSL could not hash it.
std::optional<std::uint32_t> SubjectKey(const X509_NAME* name);

/// The key of a DER-encoded Name; nullopt if OpenSSL does not decode it.
std::optional<std::uint32_t> SubjectKeyOfDer(std::string_view name_der);

}  // namespace http
