// Reading a PEM bundle of CA certificates without decoding them.
//
// OpenSSL's loader decodes every certificate of a bundle up front, which
// costs far more than the one or two a handshake needs. ScanBundle instead
// finds the CERTIFICATE blocks, decodes their base64 and walks the DER just
// far enough to check its shape and read the subject, which it gives in the
// canonical form OpenSSL compares names in (SubjectKey). The certificates
// themselves are decoded only when verification asks for an issuer
// (lazy_bundle.h).
//
// Only text that this scanner reads exactly as OpenSSL's loader reads it is
// accepted: whatever it is unsure of (a PEM header, a blank line inside a
// block, a private key or CRL block, which OpenSSL would decode, a block or
// certificate OpenSSL might refuse, no certificate at all) makes it give up,
// and the caller leaves the file to OpenSSL, whose outcome and errors then
// are those of today by construction.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

struct BundleEntry {
  std::size_t base64_begin = 0;  // the block's base64 lines, in the scanned text
  std::size_t base64_end = 0;
  std::string subject_key;  // SubjectKey of the certificate's subject
};

/// The certificates of a bundle in file order, or nullopt when the text is
/// not one this scanner reads exactly as OpenSSL would (see above).
std::optional<std::vector<BundleEntry>> ScanBundle(std::string_view text);

/// The DER of the certificate whose base64 lines are text[begin, end).
std::string DecodeBlock(std::string_view text, std::size_t begin, std::size_t end);

/// A DER-encoded Name in a form that is equal for two names exactly when
/// OpenSSL's X509_NAME_cmp finds them equal: strings of the directory
/// string types in UTF-8, trimmed, inner white space collapsed, ASCII
/// letters in lower case, each RDN's values sorted. nullopt for a name it
/// does not read (one OpenSSL might refuse, or an unusual string type).
std::optional<std::string> SubjectKey(std::string_view name_der);

}  // namespace http
