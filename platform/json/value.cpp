#include "platform/json/value.h"

#include <utility>

#include "platform/json/string_fields.h"

namespace json {
namespace {

// Tells `each` of every value at one level of nesting, with the key it
// came with (as written; empty in an array). A template, so that walking
// the members of every element of a long list allocates nothing.
template <class Each>
class LevelWalk : public Visitor {
 public:
  LevelWalk(std::string_view document, int level, const Each& each) : document_(document), level_(level), each_(each) {}

  void Key(std::string_view raw) override {
    if (depth_ == level_) key_ = raw;
  }
  void Scalar(Kind kind, std::string_view token, std::size_t) override {
    if (depth_ == level_) each_(key_, kind, token);
  }
  void Open(Kind kind, std::size_t begin) override {
    if (depth_++ == level_) {
      kind_ = kind;
      begin_ = begin;
    }
  }
  void Close(std::size_t end) override {
    if (--depth_ == level_) each_(key_, kind_, document_.substr(begin_, end - begin_));
  }

 private:
  std::string_view document_;
  int level_;
  const Each& each_;
  std::string_view key_;
  Kind kind_ = Kind::kNull;
  std::size_t begin_ = 0;
  int depth_ = 0;
};

template <class Each>
base::Status walk(std::string_view document, int level, const Each& each) {
  LevelWalk<Each> visitor(document, level, each);
  return Scan(document, visitor);
}

// Whether the key written `raw` folds to `name`. Only a key with escapes is
// decoded, and none far longer than the name: it cannot fold to it.
bool keyIs(std::string_view raw, std::string_view name) {
  if (raw.find('\\') == std::string_view::npos) return EqualFold(raw, name);
  return raw.size() <= name.size() * kLongestEscape && EqualFold(DecodeString(raw), name);
}

}  // namespace

base::Result<Value> Value::Parse(std::string_view document) {
  std::optional<Value> top;
  TRY(walk(document, 0, [&](std::string_view, Kind kind, std::string_view token) { top = Value(kind, token); }));
  return *top;
}

void Value::forEachMember(std::string_view name, const std::function<void(const Value&)>& each) const {
  if (kind_ != Kind::kObject) return;
  // The value was checked whole when its document was parsed.
  (void)walk(token_, 1, [&](std::string_view key, Kind kind, std::string_view token) {
    if (keyIs(key, name)) each(Value(kind, token));
  });
}

void Value::forEachAt(const std::string_view* name, const std::string_view* end,
                      const std::function<void(const Value&)>& each) const {
  if (name == end) return each(*this);
  // Two references at most, which std::function holds without allocating:
  // a walk of every element of a long list allocates nothing per element.
  const std::pair<const std::string_view*, const std::string_view*> rest(name + 1, end);
  forEachMember(*name, [&rest, &each](const Value& member) { member.forEachAt(rest.first, rest.second, each); });
}

void Value::ForEachAt(std::initializer_list<std::string_view> path,
                      const std::function<void(const Value&)>& each) const {
  forEachAt(path.begin(), path.end(), each);
}

std::optional<Value> Value::At(std::initializer_list<std::string_view> path) const {
  std::optional<Value> found;
  ForEachAt(path, [&](const Value& value) {
    if (value.kind_ != Kind::kNull) found = value;
  });
  return found;
}

void Value::ForEachElement(const std::function<void(const Value&)>& each) const {
  if (kind_ != Kind::kArray) return;
  (void)walk(token_, 1, [&](std::string_view, Kind kind, std::string_view token) { each(Value(kind, token)); });
}

std::string Value::String() const { return kind_ == Kind::kString ? DecodeString(token_) : std::string(); }

bool Value::Is(std::string_view text) const {
  // A string of n bytes is written in at most 6n bytes besides its quotes.
  return kind_ == Kind::kString && token_.size() <= text.size() * kLongestEscape + 2 && DecodeString(token_) == text;
}

}  // namespace json
