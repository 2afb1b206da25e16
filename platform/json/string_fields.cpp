#include "platform/json/string_fields.h"

#include <algorithm>

#include "platform/json/scanner.h"

namespace json {
namespace {

// Collects the wanted members of the top-level object while the scanner
// walks the document. Only wanted strings are decoded: the others are passed
// over where they lie.
class FieldCollector : public Visitor {
 public:
  FieldCollector(std::string_view type_name, std::span<const std::string_view> names)
      : type_name_(type_name), names_(names), values_(names.size()) {
    for (const std::string_view name : names) longest_key_ = std::max(longest_key_, name.size() * kLongestEscape);
  }

  void Key(std::string_view raw) override {
    if (depth_ != 1) return;
    current_ = -1;
    // A key far longer than every name cannot fold to one: not decoded.
    if (raw.size() > longest_key_) return;
    const std::string key = DecodeString(raw);
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (EqualFold(key, names_[i])) current_ = static_cast<int>(i);
  }

  // A scalar value: at the top it must be null; as a wanted member it must
  // be a string, or null, which leaves the field as it was.
  void Scalar(Kind kind, std::string_view token, std::size_t) override {
    if (depth_ == 0) {
      if (kind != Kind::kNull) TypeError(kind);
    } else if (depth_ == 1 && current_ >= 0) {
      if (kind == Kind::kString) values_[static_cast<std::size_t>(current_)] = DecodeString(token);
      else if (kind != Kind::kNull) MemberTypeError(kind);
    }
  }

  void Open(Kind kind, std::size_t) override {
    if (depth_ == 0 && kind != Kind::kObject) TypeError(kind);
    if (depth_ == 1 && current_ >= 0) MemberTypeError(kind);
    ++depth_;
  }

  void Close(std::size_t) override {
    --depth_;
    if (depth_ == 1) current_ = -1;
  }

  base::Result<std::vector<std::string>> Outcome() && {
    if (!type_error_.empty()) return base::Error(type_error_);
    return std::move(values_);
  }

 private:
  // Go's words; as in Go, the first such error is the one told.
  void TypeError(Kind kind) {
    if (type_error_.empty())
      type_error_ =
          "json: cannot unmarshal " + std::string(KindName(kind)) + " into Go value of type " + std::string(type_name_);
  }

  void MemberTypeError(Kind kind) {
    if (!type_error_.empty()) return;
    const std::string_view record = type_name_.substr(type_name_.rfind('.') + 1);
    type_error_ = StringFieldTypeError(kind, record, names_[static_cast<std::size_t>(current_)]);
  }

  std::string_view type_name_;
  std::span<const std::string_view> names_;
  std::vector<std::string> values_;
  std::size_t longest_key_ = 0;
  int depth_ = 0;
  int current_ = -1;  // the wanted name the current top-level member matched
  std::string type_error_;
};

// The UTF-8 forms that fold to "k" and "s" besides the ASCII letters.
constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";
constexpr std::string_view kLongS = "\xC5\xBF";

}  // namespace

std::string StringFieldTypeError(Kind kind, std::string_view record, std::string_view field) {
  return "json: cannot unmarshal " + std::string(KindName(kind)) + " into Go struct field " + std::string(record) +
         "." + std::string(field) + " of type string";
}

bool EqualFold(std::string_view key, std::string_view name) {
  std::size_t at = 0;
  for (const char wanted : name) {
    if (at == key.size()) return false;
    const char c = key[at];
    if (c == wanted || (wanted >= 'a' && wanted <= 'z' && c == wanted - 'a' + 'A')) {
      ++at;
    } else if (wanted == 'k' && key.substr(at).starts_with(kKelvinSign)) {
      at += kKelvinSign.size();
    } else if (wanted == 's' && key.substr(at).starts_with(kLongS)) {
      at += kLongS.size();
    } else {
      return false;
    }
  }
  return at == key.size();
}

base::Result<std::vector<std::string>> ReadStringFields(std::string_view document, std::string_view type_name,
                                                        std::span<const std::string_view> names) {
  FieldCollector collector(type_name, names);
  TRY(Scan(document, collector));
  return std::move(collector).Outcome();
}

}  // namespace json
