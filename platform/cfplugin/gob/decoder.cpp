#include "platform/cfplugin/gob/decoder.h"

namespace cfplugin::gob {

bool Decoder::ReadSingletonMark(TypeId id) {
  const WireType* type = types_.Find(id);
  if (type == nullptr) {
    in_.Fail("gob: unknown type id " + std::to_string(id));
    return false;
  }
  if (type->kind != Kind::kStruct && in_.Uint() != 0 && in_.ok())
    in_.Fail("gob: a value that is not a struct lacks its leading zero byte");
  return in_.ok();
}

void Decoder::SkipValue(TypeId id) {
  const WireType* type = types_.Find(id);
  if (type == nullptr) {
    in_.Fail("gob: unknown type id " + std::to_string(id));
    return;
  }
  switch (type->kind) {
    case Kind::kBool:
    case Kind::kInt:
    case Kind::kUint:
    case Kind::kFloat:
      in_.Uint();
      return;
    case Kind::kComplex:
      in_.Uint();
      in_.Uint();
      return;
    case Kind::kBytes:
    case Kind::kString:
    case Kind::kEncoded:
      in_.Counted();
      return;
    default:
      break;
  }
  Nesting nesting(*this);
  switch (type->kind) {
    case Kind::kInterface:
      SkipInterface();
      break;
    case Kind::kArray:
    case Kind::kSlice: {
      const std::uint64_t count = in_.ItemCount();
      if (type->kind == Kind::kArray && in_.ok() && count != static_cast<std::uint64_t>(type->length))
        in_.Fail("gob: an array of length " + std::to_string(type->length) + " arrived with " + std::to_string(count) +
                 " elements");
      for (std::uint64_t i = 0; i < count && in_.ok(); ++i) SkipValue(type->element);
      break;
    }
    case Kind::kMap: {
      const std::uint64_t count = in_.ItemCount();
      for (std::uint64_t i = 0; i < count && in_.ok(); ++i) {
        SkipValue(type->key);
        SkipValue(type->element);
      }
      break;
    }
    case Kind::kStruct:
      ForEachField(*type, [&](const FieldType& field) { SkipValue(field.type); });
      break;
    default:
      break;
  }
}

// An interface value: the concrete type's name (empty for nil), the
// definitions of any types first sent with it, the concrete type id, a byte
// count and the value. The count is not needed to find the value's end, and
// Go's encoder does not always keep it right when the value brings
// definitions of its own, so it is read and ignored.
void Decoder::SkipInterface() {
  if (in_.CountedString().empty()) return;
  const TypeId id = DefinitionsThenValueType(true);
  in_.Uint();
  SkipTop(id);
}

void Decoder::Read(TypeId id, bool& out) {
  if (Expect(id, Kind::kBool, "a bool")) out = in_.Bool();
}

void Decoder::Read(TypeId id, std::int64_t& out) {
  if (Expect(id, Kind::kInt, "a signed integer")) out = in_.Int();
}

void Decoder::Read(TypeId id, std::uint64_t& out) {
  if (Expect(id, Kind::kUint, "an unsigned integer")) out = in_.Uint();
}

void Decoder::Read(TypeId id, double& out) {
  if (Expect(id, Kind::kFloat, "a float")) out = in_.Float();
}

void Decoder::Read(TypeId id, std::string& out) {
  if (Expect(id, Kind::kString, "a string")) out = std::string(in_.CountedString());
}

const WireType* Decoder::Expect(TypeId id, Kind kind, std::string_view wanted) {
  const WireType* type = types_.Find(id);
  if (type == nullptr) {
    in_.Fail("gob: unknown type id " + std::to_string(id));
    return nullptr;
  }
  if (type->kind == kind) return type;
  std::string message = "gob: ";
  for (std::size_t i = 0; i < path_.size(); ++i) message.append(i == 0 ? "field " : ".").append(path_[i]);
  if (!path_.empty()) message.append(": ");
  message.append("received ").append(gob::Describe(*type)).append(" where ").append(wanted).append(" is wanted");
  in_.Fail(std::move(message));
  return nullptr;
}

// Each definition is a message of its own and uses it up; inside an
// interface value it may instead be followed by the byte count of what comes
// next, which is not needed.
TypeId Decoder::DefinitionsThenValueType(bool in_interface) {
  for (;;) {
    const TypeId id = in_.Int();
    if (id >= 0 || !in_.ok()) return id;
    types_.ReadDefinition(id, in_);
    if (!in_.ok()) return 0;
    if (in_.remaining() == 0) {
      auto next = messages_.Next();
      if (!next) {
        in_.Fail(next.error().message());
        return 0;
      }
      in_.Continue(*next);
    } else if (in_interface) {
      in_.Uint();
    } else {
      in_.Fail("gob: " + std::to_string(in_.remaining()) + " bytes follow a type definition");
      return 0;
    }
  }
}

base::Status Decoder::Finish() {
  if (in_.ok() && in_.remaining() != 0) in_.Fail("gob: " + std::to_string(in_.remaining()) + " bytes follow the value");
  if (!in_.ok()) return base::Error(in_.error());
  return {};
}

}  // namespace cfplugin::gob
