#include "platform/http/pem_bundle.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/json/utf8.h"

namespace http {
namespace {

// --- DER ------------------------------------------------------------------
// Strict DER only: one-byte tags, definite minimal lengths. Anything else may
// still be read by OpenSSL, but then the scanner gives up and leaves it to
// OpenSSL.

struct Tlv {
  unsigned char tag = 0;
  std::string_view content;
  std::string_view whole;
};

std::optional<Tlv> take(std::string_view& in) {
  if (in.size() < 2) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  Tlv tlv;
  tlv.tag = byte(0);
  if ((tlv.tag & 0x1f) == 0x1f) return std::nullopt;
  std::size_t length = byte(1);
  std::size_t header = 2;
  if (length & 0x80) {
    const std::size_t count = length & 0x7f;
    if (count == 0 || count > 4 || in.size() < 2 + count || byte(2) == 0) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | byte(2 + i);
    if (length < 0x80) return std::nullopt;
    header += count;
  }
  if (in.size() - header < length) return std::nullopt;
  tlv.content = in.substr(header, length);
  tlv.whole = in.substr(0, header + length);
  in.remove_prefix(header + length);
  return tlv;
}

std::optional<Tlv> take(std::string_view& in, unsigned char tag) {
  if (in.empty() || static_cast<unsigned char>(in[0]) != tag) return std::nullopt;
  return take(in);
}

bool isInteger(const Tlv& tlv) {
  const std::string_view c = tlv.content;
  if (tlv.tag != 0x02 || c.empty()) return false;
  if (c.size() > 1) {
    const auto first = static_cast<unsigned char>(c[0]), second = static_cast<unsigned char>(c[1]);
    if ((first == 0x00 && !(second & 0x80)) || (first == 0xff && (second & 0x80))) return false;
  }
  return true;
}

bool isOid(const Tlv& tlv) {
  const std::string_view c = tlv.content;
  if (tlv.tag != 0x06 || c.empty() || (static_cast<unsigned char>(c.back()) & 0x80)) return false;
  bool starts = true;
  for (const char ch : c) {
    const auto b = static_cast<unsigned char>(ch);
    if (starts && b == 0x80) return false;
    starts = !(b & 0x80);
  }
  return true;
}

bool isBitString(std::string_view content) { return !content.empty() && static_cast<unsigned char>(content[0]) <= 7; }

bool isTime(const Tlv& tlv) {
  const std::size_t digits = tlv.tag == 0x17 ? 12 : tlv.tag == 0x18 ? 14 : 0;
  if (digits == 0 || tlv.content.size() != digits + 1 || tlv.content.back() != 'Z') return false;
  return std::all_of(tlv.content.begin(), tlv.content.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

// Every element of a constructed value well formed, all the way down.
bool isWellFormed(std::string_view in, int depth = 0) {
  if (depth > 16) return false;
  while (!in.empty()) {
    const auto tlv = take(in);
    if (!tlv) return false;
    if ((tlv->tag & 0x20) && !isWellFormed(tlv->content, depth + 1)) return false;
  }
  return true;
}

// AlgorithmIdentifier: an OID and parameters that are absent, NULL, an OID
// or a SEQUENCE.
bool isAlgorithm(std::string_view& in) {
  auto algorithm = take(in, 0x30);
  if (!algorithm) return false;
  std::string_view rest = algorithm->content;
  const auto oid = take(rest);
  if (!oid || !isOid(*oid)) return false;
  if (rest.empty()) return true;
  const auto parameters = take(rest);
  if (!parameters || !rest.empty()) return false;
  switch (parameters->tag) {
    case 0x05:
      return parameters->content.empty();
    case 0x06:
      return isOid(*parameters);
    case 0x30:
      return isWellFormed(parameters->content);
    default:
      return false;
  }
}

bool isExtensions(std::string_view content) {
  std::string_view outer = content;
  auto list = take(outer, 0x30);
  if (!list || !outer.empty() || list->content.empty()) return false;
  for (std::string_view rest = list->content; !rest.empty();) {
    const auto extension = take(rest, 0x30);
    if (!extension) return false;
    std::string_view fields = extension->content;
    const auto oid = take(fields);
    if (!oid || !isOid(*oid)) return false;
    if (const auto critical = take(fields, 0x01);
        critical && (critical->content.size() != 1 || critical->content[0] != '\xff'))
      return false;
    const auto value = take(fields, 0x04);
    if (!value || !fields.empty()) return false;
  }
  return true;
}

// --- Names ----------------------------------------------------------------

bool isScalar(std::uint32_t c) { return c <= 0x10ffff && (c < 0xd800 || c > 0xdfff); }

// A string value in UTF-8, as OpenSSL converts it: one byte per character
// (Latin-1) for PrintableString, T61String and IA5String, UTF-16 units for
// BMPString, UTF-32 for UniversalString.
std::optional<std::string> toUtf8(unsigned char tag, std::string_view in) {
  std::string out;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])); };
  switch (tag) {
    case 0x13:
    case 0x14:
    case 0x16:
      if (std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(in);
      for (std::size_t i = 0; i < in.size(); ++i) json::AppendRune(out, byte(i));
      return out;
    case 0x1e:
      if (in.size() % 2 != 0) return std::nullopt;
      for (std::size_t i = 0; i < in.size(); i += 2) {
        const std::uint32_t c = byte(i) << 8 | byte(i + 1);
        if (!isScalar(c)) return std::nullopt;
        json::AppendRune(out, c);
      }
      return out;
    case 0x1c:
      if (in.size() % 4 != 0) return std::nullopt;
      for (std::size_t i = 0; i < in.size(); i += 4) {
        const std::uint32_t c = byte(i) << 24 | byte(i + 1) << 16 | byte(i + 2) << 8 | byte(i + 3);
        if (!isScalar(c)) return std::nullopt;
        json::AppendRune(out, c);
      }
      return out;
    case 0x0c:
      for (std::size_t i = 0; i < in.size();) {
        const std::uint32_t lead = byte(i);
        const std::size_t extra = lead < 0x80             ? 0
                                  : (lead & 0xe0) == 0xc0 ? 1
                                  : (lead & 0xf0) == 0xe0 ? 2
                                  : (lead & 0xf8) == 0xf0 ? 3
                                                          : 4;
        if (extra == 4 || i + extra >= in.size()) return std::nullopt;
        std::uint32_t c = extra == 0 ? lead : lead & (0x3f >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
          if ((byte(i + k) & 0xc0) != 0x80) return std::nullopt;
          c = c << 6 | (byte(i + k) & 0x3f);
        }
        constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[extra] || !isScalar(c)) return std::nullopt;
        i += extra + 1;
      }
      return std::string(in);
    default:
      return std::nullopt;
  }
}

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// OpenSSL's canonical string: trimmed, each run of white space one space,
// ASCII letters in lower case.
std::string canonicalForm(std::string_view utf8) {
  while (!utf8.empty() && isSpace(utf8.front())) utf8.remove_prefix(1);
  while (!utf8.empty() && isSpace(utf8.back())) utf8.remove_suffix(1);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char c = utf8[i];
    if (isSpace(c)) {
      out += ' ';
      while (isSpace(utf8[i])) ++i;
      continue;
    }
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    ++i;
  }
  return out;
}

void putLength(std::string& out, std::size_t length) {
  const char bytes[] = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                        static_cast<char>(length >> 8), static_cast<char>(length)};
  out.append(bytes, sizeof bytes);
}

// One attribute (type and value) in canonical form, or nullopt.
std::optional<std::string> attributeKey(const Tlv& attribute) {
  if (attribute.tag != 0x30) return std::nullopt;
  std::string_view fields = attribute.content;
  const auto type = take(fields);
  const auto value = take(fields);
  if (!type || !isOid(*type) || !value || !fields.empty()) return std::nullopt;
  std::string key;
  putLength(key, type->whole.size());
  key += type->whole;
  if (value->tag == 0x12) {  // NumericString: compared as it is
    key += '\x12';
    putLength(key, value->content.size());
    key += value->content;
    return key;
  }
  const auto utf8 = toUtf8(value->tag, value->content);
  if (!utf8) return std::nullopt;
  const std::string canonical = canonicalForm(*utf8);
  key += '\x0c';
  putLength(key, canonical.size());
  key += canonical;
  return key;
}

// --- PEM ------------------------------------------------------------------

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kTail = "-----";
// OpenSSL reads a PEM file in pieces of at most this many bytes: a longer
// line would be read as several.
constexpr std::size_t kLongestLine = 254;

// A line as OpenSSL's PEM reader sees it: without trailing white space,
// control characters or bytes above 0x7f.
std::string_view strippedLine(std::string_view line) {
  while (!line.empty() && static_cast<signed char>(line.back()) <= ' ') line.remove_suffix(1);
  return line;
}

// Each byte's base64 value; kLineEnd for the line ends between groups,
// kPad for '=', kBad for anything else.
constexpr unsigned char kLineEnd = 64, kPad = 65, kBad = 255;
constexpr auto kBase64 = [] {
  std::array<unsigned char, 256> table{};
  table.fill(kBad);
  const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
  table['\n'] = table['\r'] = kLineEnd;
  table['='] = kPad;
  return table;
}();

// Decodes a block's lines into `out`, if they are plain base64 that OpenSSL
// decodes the same way: nothing but the alphabet and line ends, whole
// groups, padding only at the end.
bool decodeBase64(std::string_view lines, std::string& out) {
  out.resize(lines.size() / 4 * 3 + 3);
  char* to = out.data();
  const auto* from = reinterpret_cast<const unsigned char*>(lines.data());
  const auto* const end = from + lines.size();
  std::size_t count = 0;  // characters of groups seen
  std::size_t padding = 0;
  std::uint32_t bits = 0;
  const auto put = [&to](std::uint32_t group) {
    *to++ = static_cast<char>(group >> 16);
    *to++ = static_cast<char>(group >> 8);
    *to++ = static_cast<char>(group);
  };
  while (from < end) {
    // Whole groups of four at a time, as most of a line is.
    if (count % 4 == 0 && end - from >= 4) {
      const std::uint32_t a = kBase64[from[0]], b = kBase64[from[1]], c = kBase64[from[2]], d = kBase64[from[3]];
      if ((a | b | c | d) < 64) {
        if (padding > 0) return false;
        put(a << 18 | b << 12 | c << 6 | d);
        from += 4;
        count += 4;
        continue;
      }
    }
    const unsigned char value = kBase64[*from++];
    if (value < 64) {
      if (padding > 0) return false;
      bits = bits << 6 | value;
      if (++count % 4 == 0) put(bits);
    } else if (value == kPad) {
      ++padding;
      ++count;
    } else if (value != kLineEnd) {
      return false;
    }
  }
  if (count == 0 || count % 4 != 0 || padding > 2) return false;
  if (padding > 0) {  // the last group, short of its padding
    bits <<= 6 * padding;
    *to++ = static_cast<char>(bits >> 16);
    if (padding == 1) *to++ = static_cast<char>(bits >> 8);
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return true;
}

// Checks a certificate's shape and gives its subject's key.
std::optional<std::string> certificateSubject(std::string_view der) {
  auto certificate = take(der, 0x30);
  if (!certificate || !der.empty()) return std::nullopt;
  std::string_view parts = certificate->content;
  auto tbs = take(parts, 0x30);
  if (!tbs || !isAlgorithm(parts)) return std::nullopt;
  const auto signature = take(parts, 0x03);
  if (!signature || !isBitString(signature->content) || !parts.empty()) return std::nullopt;

  std::string_view fields = tbs->content;
  if (const auto version = take(fields, 0xa0)) {
    std::string_view inner = version->content;
    const auto number = take(inner);
    if (!number || !isInteger(*number) || !inner.empty()) return std::nullopt;
  }
  const auto serial = take(fields);
  if (!serial || !isInteger(*serial) || !isAlgorithm(fields)) return std::nullopt;
  const auto issuer = take(fields, 0x30);
  if (!issuer || !SubjectKey(issuer->whole)) return std::nullopt;
  const auto validity = take(fields, 0x30);
  if (!validity) return std::nullopt;
  std::string_view times = validity->content;
  const auto not_before = take(times);
  const auto not_after = take(times);
  if (!not_before || !isTime(*not_before) || !not_after || !isTime(*not_after) || !times.empty()) return std::nullopt;
  const auto subject = take(fields, 0x30);
  if (!subject) return std::nullopt;
  auto key = SubjectKey(subject->whole);
  const auto public_key = take(fields, 0x30);
  if (!key || !public_key) return std::nullopt;
  std::string_view key_fields = public_key->content;
  if (!isAlgorithm(key_fields)) return std::nullopt;
  const auto key_bits = take(key_fields, 0x03);
  if (!key_bits || !isBitString(key_bits->content) || !key_fields.empty()) return std::nullopt;
  for (const unsigned char unique_id : {0x81, 0x82})
    if (const auto id = take(fields, unique_id); id && !isBitString(id->content)) return std::nullopt;
  if (const auto extensions = take(fields, 0xa3); extensions && !isExtensions(extensions->content)) return std::nullopt;
  if (!fields.empty()) return std::nullopt;
  return key;
}

}  // namespace

std::optional<std::string> SubjectKey(std::string_view name_der) {
  auto name = take(name_der, 0x30);
  if (!name || !name_der.empty()) return std::nullopt;
  std::string key;
  for (std::string_view rdns = name->content; !rdns.empty();) {
    const auto rdn = take(rdns, 0x31);
    if (!rdn || rdn->content.empty()) return std::nullopt;
    // A multi-valued RDN is a SET: its values compare in any order.
    std::vector<std::string> values;
    for (std::string_view attributes = rdn->content; !attributes.empty();) {
      const auto attribute = take(attributes);
      if (!attribute) return std::nullopt;
      auto value = attributeKey(*attribute);
      if (!value) return std::nullopt;
      values.push_back(std::move(*value));
    }
    std::sort(values.begin(), values.end());
    key += '\x31';
    putLength(key, values.size());
    for (const std::string& value : values) {
      putLength(key, value.size());
      key += value;
    }
  }
  return key;
}

std::string DecodeBlock(std::string_view text, std::size_t begin, std::size_t end) {
  std::string der;
  if (!decodeBase64(text.substr(begin, end - begin), der)) der.clear();
  return der;
}

std::optional<std::vector<BundleEntry>> ScanBundle(std::string_view text) {
  // OpenSSL strips a byte order mark at the start of a block's first line
  // only, and stops a line at a NUL: neither is read here.
  if (text.find('\0') != std::string_view::npos || text.find("\xEF\xBB\xBF") != std::string_view::npos)
    return std::nullopt;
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
    if (!decodeBase64(text.substr(base64_begin, base64_end - base64_begin), der)) return std::nullopt;
    if (name == "CERTIFICATE" || name == "X509 CERTIFICATE") {
      auto key = certificateSubject(der);
      if (!key) return std::nullopt;
      entries.push_back({base64_begin, base64_end, std::move(*key)});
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
