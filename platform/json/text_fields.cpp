/*
 * Reads chosen string members of a top-level JSON object in one streaming pass, without building a
 * document tree. The parser drives the collector through callbacks, which share a nesting depth
 * and the index of the wanted name last matched. A key sets that index, and the value after it is
 * stored or recorded as a type error. Errors are held until the walk ends, when the outcome is
 * taken from the collector.
 */
#include "platform/json/text_fields.h"

#include <nlohmann/json.hpp>

namespace json {
namespace {

// Collects the wanted members of the top-level object while the parser
// walks the document.
class FieldCollector : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit FieldCollector(std::span<const std::string_view> names) : names_(names), values_(names.size()) {}

  // A non-null text pointer marks a string; the other scalars pass only their kind's name, since
  // their values are not used.
  bool null() override { return Value("null", nullptr); }
  bool boolean(bool) override { return Value("bool", nullptr); }
  bool number_integer(number_integer_t) override { return Value("number", nullptr); }
  bool number_unsigned(number_unsigned_t) override { return Value("number", nullptr); }
  bool number_float(number_float_t, const string_t&) override { return Value("number", nullptr); }
  bool string(string_t& text) override { return Value("string", &text); }
  bool binary(binary_t&) override { return Value("binary", nullptr); }

  bool start_object(std::size_t) override { return Open("object"); }
  bool start_array(std::size_t) override { return Open("array"); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& key) override {
    if (depth_ == 1) {
      // Scalars do not reset the index, so without this the value of an unwanted key would land in
      // the field matched before it.
      current_ = -1;
      for (std::size_t i = 0; i < names_.size(); ++i)
        if (EqualFold(key, names_[i])) current_ = static_cast<int>(i);
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    std::string message = error.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (const auto tag_end = message.find("] "); message.starts_with("[json.exception.") && tag_end != std::string::npos)
      message.erase(0, tag_end + 2);
    syntax_error_ = message;
    return false;
  }

  base::Result<std::vector<std::string>> Outcome() && {
    // A type error does not stop the walk, so both errors may be set. With "a" wanted, {"a":1
    // records the number first, yet the syntax error is the one returned.
    if (!syntax_error_.empty()) return base::Error(syntax_error_);
    if (!type_error_.empty()) return base::Error(type_error_);
    return std::move(values_);
  }

 private:
  // A scalar value: at the top it must be null; as a wanted member it must
  // be a text or null.
  bool Value(const char* kind, const std::string* text) {
    if (depth_ == 0) {
      if (text != nullptr || std::string_view(kind) != "null") TypeError(std::string("a JSON ") + kind);
    } else if (depth_ == 1 && current_ >= 0) {
      if (text != nullptr) values_[static_cast<std::size_t>(current_)] = *text;
      else if (std::string_view(kind) == "null") values_[static_cast<std::size_t>(current_)].clear();
      else MemberTypeError(kind);
    }
    return true;
  }

  bool Open(const char* kind) {
    // Both checks need the depth outside the new container, so they come before the increment. A
    // top-level array is recorded as an error here, and its elements are then ignored at depth 1
    // because no key has set the index.
    if (depth_ == 0 && std::string_view(kind) != "object") TypeError(std::string("a JSON ") + kind);
    if (depth_ == 1 && current_ >= 0) MemberTypeError(kind);
    ++depth_;
    return true;
  }

  bool Close() {
    --depth_;
    if (depth_ == 1) current_ = -1;
    return true;
  }

  void TypeError(const std::string& what) {
    if (type_error_.empty()) type_error_ = "cannot read " + what + " as an object";
  }

  void MemberTypeError(const char* kind) {
    if (type_error_.empty())
      type_error_ = std::string("cannot read a JSON ") + kind + " as the text of \"" +
                    std::string(names_[static_cast<std::size_t>(current_)]) + "\"";
  }

  std::span<const std::string_view> names_;
  std::vector<std::string> values_;
  int depth_ = 0;
  int current_ = -1;  // the wanted name the current top-level member matched
  std::string syntax_error_;
  std::string type_error_;
};

// The UTF-8 forms that fold to "k" and "s" besides the ASCII letters.
constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";
constexpr std::string_view kLongS = "\xC5\xBF";

}  // namespace

bool EqualFold(std::string_view key, std::string_view name) {
  std::size_t at = 0;
  for (const char wanted : name) {
    if (at == key.size()) return false;
    const char c = key[at];
    // Only lower-case letters in the name fold: for 'p', 112 - 97 + 65 gives 80, 'P'.
    if (c == wanted || (wanted >= 'a' && wanted <= 'z' && c == wanted - 'a' + 'A')) {
      ++at;
    } else if (wanted == 'k' && key.substr(at).starts_with(kKelvinSign)) {
      // One letter of the name can take several bytes of the key, so the two lengths cannot be
      // compared up front.
      at += kKelvinSign.size();
    } else if (wanted == 's' && key.substr(at).starts_with(kLongS)) {
      at += kLongS.size();
    } else {
      return false;
    }
  }
  // Leftover key bytes mean no match: "plans" against "plan" stops at 4 of 5.
  return at == key.size();
}

base::Result<std::vector<std::string>> ReadTextFields(std::string_view document,
                                                      std::span<const std::string_view> names) {
  FieldCollector collector(names);
  // The final true makes the parser reject anything but white space after the value.
  nlohmann::json::sax_parse(document, &collector, nlohmann::json::input_format_t::json, true);
  return std::move(collector).Outcome();
}

}  // namespace json
