// The shape of an X.509 certificate, checked without decoding it: the
// fields in their order, each of the type OpenSSL's decoder expects, in
// strict DER. The names and the contents of the keys, signatures and
// extensions are left to OpenSSL.
#pragma once

#include <optional>
#include <string_view>

namespace http {

struct CertificateNames {
  std::string_view subject;  // each a whole DER Name, within the certificate
  std::string_view issuer;
};

/// The certificate's names, or nullopt when the DER is not a certificate of
/// that shape (one OpenSSL might refuse).
std::optional<CertificateNames> CertificateShape(std::string_view der);

}  // namespace http
