// Reading a PEM bundle of CA certificates without decoding them.
//
// OpenSSL's loader decodes every certificate of a bundle up front, which
// costs far more than the one or two a handshake needs. ScanBundle instead
// finds the CERTIFICATE blocks, decodes their base64 (as OpenSSL's PEM
// reader does, with the same calls) and checks the DER's shape
// (certificate_shape.h); only the names are decoded, by OpenSSL, for their
// keys (subject_key.h). The certificates themselves are decoded only when
// verification asks for an issuer (lazy_bundle.h).
//
// Only text that this scanner reads exactly as OpenSSL's loader reads it is
// accepted: whatever it is unsure of (a PEM header, a blank line inside a
// block, a private key or CRL block, which OpenSSL would decode, a block or
// certificate OpenSSL might refuse, no certificate at all) makes it give up,
// and the caller leaves the file to OpenSSL, whose outcome and errors then
// are those of today by construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

struct BundleEntry {
  std::size_t base64_begin = 0;  // the block's base64 lines, in the scanned text
  std::size_t base64_end = 0;
  std::uint32_t subject_key = 0;  // SubjectKey of the certificate's subject
};

/// The certificates of a bundle in file order, or nullopt when the text is
/// not one this scanner reads exactly as OpenSSL would (see above).
std::optional<std::vector<BundleEntry>> ScanBundle(std::string_view text);

/// The DER of the certificate whose base64 lines are text[begin, end).
std::string DecodeBlock(std::string_view text, std::size_t begin, std::size_t end);

}  // namespace http
