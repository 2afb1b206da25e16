#include "platform/http/pem_bundle.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

#include "platform/http/certificate_shape.h"
#include "platform/http/subject_key.h"

namespace http {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kTail = "-----";
// OpenSSL reads a PEM file in pieces of at most this many bytes: a longer
// line would be read as several.
constexpr std::size_t kLongestLine = 254;

// A line as OpenSSL's PEM reader sees it: without the trailing bytes that
// compare as a char at most ' ' (white space and control characters, and
// where char is signed, as on x86-64, the bytes above 0x7f).
std::string_view strippedLine(std::string_view line) {
  while (!line.empty() && line.back() <= ' ') line.remove_suffix(1);
  return line;
}

struct FreeContext {
  void operator()(EVP_ENCODE_CTX* context) const { EVP_ENCODE_CTX_free(context); }
};
using DecodeContext = std::unique_ptr<EVP_ENCODE_CTX, FreeContext>;

// A block's lines decoded into `out` as OpenSSL's PEM reader decodes them.
// It is given them stripped (strippedLine) and ended by '\n'; these still
// have what it strips, which the decoder skips if it is white space and
// refuses otherwise: the same bytes, or a refusal.
bool decodeBase64(EVP_ENCODE_CTX* context, std::string_view lines, std::string& out) {
  if (context == nullptr || lines.size() > INT_MAX / 4) return false;
  out.resize((lines.size() + 3) / 4 * 3);
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  int length = 0, tail = 0;
  EVP_DecodeInit(context);
  if (EVP_DecodeUpdate(context, to, &length, reinterpret_cast<const unsigned char*>(lines.data()),
                       static_cast<int>(lines.size())) < 0 ||
      EVP_DecodeFinal(context, to + length, &tail) < 0)
    return false;
  out.resize(static_cast<std::size_t>(length + tail));
  return true;
}

// The key of a certificate's subject, if OpenSSL's loader would read it:
// of the right shape, and both names decoded.
std::optional<std::uint32_t> certificateSubject(std::string_view der) {
  const auto names = CertificateShape(der);
  if (!names) return std::nullopt;
  if (names->issuer != names->subject && !SubjectKeyOfDer(names->issuer)) return std::nullopt;
  return SubjectKeyOfDer(names->subject);
}

}  // namespace

std::string DecodeBlock(std::string_view text, std::size_t begin, std::size_t end) {
  std::string der;
  const DecodeContext context(EVP_ENCODE_CTX_new());
  if (!decodeBase64(context.get(), text.substr(begin, end - begin), der)) der.clear();
  return der;
}

std::optional<std::vector<BundleEntry>> ScanBundle(std::string_view text) {
  // OpenSSL strips a byte order mark at the start of a block's first line
  // only, and stops a line at a NUL: neither is read here.
  if (text.find('\0') != std::string_view::npos || text.find("\xEF\xBB\xBF") != std::string_view::npos)
    return std::nullopt;
  const DecodeContext context(EVP_ENCODE_CTX_new());
  std::vector<BundleEntry> entries;
  std::size_t at = 0;
  const auto next_line = [&](std::string_view& line) {
    if (at >= text.size()) return false;
    const std::size_t newline = text.find('\n', at);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    line = text.substr(at, end - at);
    at = end;
    return true;
  };
  std::string_view line;
  std::string der;
  while (next_line(line)) {
    if (line.size() > kLongestLine) return std::nullopt;
    const std::string_view begin = strippedLine(line);
    if (!begin.starts_with(kBegin) || begin.size() < kBegin.size() + kTail.size() || !begin.ends_with(kTail))
      continue;  // text between blocks
    const std::string_view name = begin.substr(kBegin.size(), begin.size() - kBegin.size() - kTail.size());
    const std::size_t base64_begin = at;
    std::size_t base64_end = at;
    for (;;) {
      // No end line: OpenSSL refuses the file.
      if (!next_line(line) || line.size() > kLongestLine) return std::nullopt;
      // A ':' starts PEM headers, a blank line ends them: both change how
      // OpenSSL reads the block.
      const std::string_view stripped = strippedLine(line);
      if (stripped.empty() || line.find(':') != std::string_view::npos) return std::nullopt;
      if (stripped.starts_with(kEnd)) {
        if (stripped.substr(kEnd.size()) != std::string(name) + std::string(kTail)) return std::nullopt;
        break;
      }
      base64_end = at;
    }
    // A block of no bytes fails OpenSSL's PEM reader, and with it the file.
    if (!decodeBase64(context.get(), text.substr(base64_begin, base64_end - base64_begin), der) || der.empty())
      return std::nullopt;
    if (name == "CERTIFICATE" || name == "X509 CERTIFICATE") {
      const auto key = certificateSubject(der);
      if (!key) return std::nullopt;
      entries.push_back({base64_begin, base64_end, *key});
    } else if (name == "TRUSTED CERTIFICATE" || name == "X509 CRL" ||
               name.find("PRIVATE KEY") != std::string_view::npos) {
      return std::nullopt;  // decoded by OpenSSL's loader, and refused if bad
    }
    // Any other block is skipped, as OpenSSL skips it.
  }
  if (entries.empty()) return std::nullopt;  // OpenSSL refuses a file without certificates
  return entries;
}

}  // namespace http
