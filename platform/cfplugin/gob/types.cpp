#include "platform/cfplugin/gob/types.h"

#include <array>
#include <limits>
#include <set>

namespace cfplugin::gob {
namespace {

WireType basic(Kind kind, const char* name) {
  WireType type;
  type.kind = kind;
  type.name = name;
  return type;
}

const std::array<WireType, 8> kBasicTypes = {
    basic(Kind::kBool, "bool"),       basic(Kind::kInt, "int"),
    basic(Kind::kUint, "uint"),       basic(Kind::kFloat, "float"),
    basic(Kind::kBytes, "[]byte"),    basic(Kind::kString, "string"),
    basic(Kind::kComplex, "complex"), basic(Kind::kInterface, "interface"),
};

// Field numbers of wireType and of the records inside it. Each of the
// records starts with an embedded CommonType {Name string; Id int}.
enum WireTypeField { kArrayT, kSliceT, kStructT, kMapT, kGobEncoderT, kBinaryMarshalerT, kTextMarshalerT };

// Walks the fields of one struct value: calls `on_field(number)` for each
// field present, which must read the field's value. Unknown field numbers
// fail, as they cannot be skipped without knowing their type.
template <class OnField>
void readFields(Cursor& in, int field_count, OnField on_field) {
  int number = -1;
  while (in.ok()) {
    const std::uint64_t delta = in.Uint();
    if (delta == 0) return;
    if (delta > static_cast<std::uint64_t>(field_count - number - 1)) {
      in.Fail("gob: type definition has a field number out of range");
      return;
    }
    number += static_cast<int>(delta);
    on_field(number);
  }
}

// What the stream's definitions may still hold. Each name and field is
// charged before it is kept, so a definition that would pass the bound
// fails at the piece that passes it.
struct Budget {
  TypeId id;  // the type being defined
  std::size_t left;

  bool Take(std::size_t bytes, Cursor& in) {
    if (bytes <= left) {
      left -= bytes;
      return true;
    }
    in.Fail("gob: the definition of type " + std::to_string(id) + " takes the stream's types past " +
            std::to_string(kMaxDefinedBytes) + " bytes, the most one stream may define");
    return false;
  }
};

void readCommon(Cursor& in, WireType& type, TypeId& claimed_id, Budget& budget) {
  readFields(in, 2, [&](int field) {
    if (field == 0) {
      const std::string_view name = in.CountedString();
      if (budget.Take(name.size(), in)) type.name = name;
    } else {
      claimed_id = in.Int();
    }
  });
}

TypeId readTypeId(Cursor& in) {
  const TypeId id = in.Int();
  if (id <= 0 && in.ok()) in.Fail("gob: type definition refers to an invalid type id " + std::to_string(id));
  return id;
}

// Reads the fields of struct type `id`, refusing each fault as soon as it
// is read, so that what is held never outgrows the fields that were sound.
void readFieldList(Cursor& in, TypeId id, std::vector<FieldType>& fields, Budget& budget) {
  const std::uint64_t count = in.ItemCount();
  if (count > kMaxStructFields) {
    in.Fail("gob: struct type " + std::to_string(id) + " lists " + std::to_string(count) + " fields, more than the " +
            std::to_string(kMaxStructFields) + " a definition may hold");
    return;
  }
  for (std::uint64_t i = 0; i < count && in.ok(); ++i) {
    std::string_view name;  // in the message, until the field is kept
    TypeId type = 0;
    readFields(in, 2, [&](int number) {
      if (number == 0) name = in.CountedString();
      else type = readTypeId(in);
    });
    if (!in.ok()) return;
    if (name.empty()) {
      in.Fail("gob: field number " + std::to_string(i) + " of struct type " + std::to_string(id) + " has no name");
      return;
    }
    if (type == 0) {
      in.Fail("gob: field " + std::string(name) + " of struct type " + std::to_string(id) + " has no type");
      return;
    }
    if (!budget.Take(sizeof(FieldType) + name.size(), in)) return;
    fields.push_back({std::string(name), type});
  }
}

// Reads one of the records of wireType: arrayType, sliceType, structType,
// mapType or gobEncoderType, according to `kind`.
void readRecord(Cursor& in, TypeId id, Kind kind, WireType& type, TypeId& claimed_id, Budget& budget) {
  const int field_count = kind == Kind::kArray ? 3 : kind == Kind::kMap ? 3 : kind == Kind::kEncoded ? 1 : 2;
  readFields(in, field_count, [&](int field) {
    if (field == 0) return readCommon(in, type, claimed_id, budget);
    switch (kind) {
      case Kind::kArray:
        if (field == 1) type.element = readTypeId(in);
        else type.length = in.Int();
        break;
      case Kind::kMap:
        if (field == 1) type.key = readTypeId(in);
        else type.element = readTypeId(in);
        break;
      case Kind::kSlice:
        type.element = readTypeId(in);
        break;
      case Kind::kStruct:
        readFieldList(in, id, type.fields, budget);
        break;
      default:
        break;
    }
  });
}

// Whether the definition is complete and consistent in itself.
std::string contradictionOf(const WireType& type, TypeId id, TypeId claimed_id) {
  if (claimed_id != 0 && claimed_id != id)
    return "the definition of type " + std::to_string(id) + " names itself " + std::to_string(claimed_id);
  switch (type.kind) {
    case Kind::kArray:
      if (type.element == 0) return "array type " + std::to_string(id) + " has no element type";
      if (type.length < 0) return "array type " + std::to_string(id) + " has a negative length";
      break;
    case Kind::kSlice:
      if (type.element == 0) return "slice type " + std::to_string(id) + " has no element type";
      break;
    case Kind::kMap:
      if (type.key == 0 || type.element == 0)
        return "map type " + std::to_string(id) + " lacks its key or element type";
      break;
    case Kind::kStruct: {
      std::set<std::string_view> names;
      for (const FieldType& field : type.fields) {
        if (!names.insert(field.name).second)
          return "struct type " + std::to_string(id) + " has two fields named " + field.name;
      }
      break;
    }
    default:
      break;
  }
  return {};
}

void writeCommon(TypeId id, const WireType& type, Writer& out) {
  out.Uint(1);  // field 0: CommonType
  int number = -1;
  if (!type.name.empty()) {
    out.Uint(1);
    out.Counted(type.name);
    number = 0;
  }
  out.Uint(static_cast<std::uint64_t>(1 - number));
  out.Int(id);
  out.Uint(0);
}

}  // namespace

const WireType* TypeTable::Find(TypeId id) const {
  if (id >= id::kBool && id <= id::kInterface) return &kBasicTypes[static_cast<std::size_t>(id - 1)];
  const auto found = defined_.find(id);
  return found == defined_.end() ? nullptr : &found->second;
}

void TypeTable::ReadDefinition(TypeId announced, Cursor& in) {
  if (announced >= 0 || announced == std::numeric_limits<TypeId>::min()) {
    in.Fail("gob: invalid type id " + std::to_string(announced) + " announces a definition");
    return;
  }
  const TypeId id = -announced;
  if (Find(id) != nullptr) {
    in.Fail("gob: type id " + std::to_string(id) + " is defined twice");
    return;
  }
  Budget budget{id, kMaxDefinedBytes - held_};
  if (!budget.Take(sizeof(WireType), in)) return;
  WireType type;
  TypeId claimed_id = 0;
  int variants = 0;
  readFields(in, 7, [&](int field) {
    ++variants;
    switch (field) {
      case kArrayT:
        type.kind = Kind::kArray;
        break;
      case kSliceT:
        type.kind = Kind::kSlice;
        break;
      case kStructT:
        type.kind = Kind::kStruct;
        break;
      case kMapT:
        type.kind = Kind::kMap;
        break;
      default:
        type.kind = Kind::kEncoded;
        break;
    }
    readRecord(in, id, type.kind, type, claimed_id, budget);
  });
  if (!in.ok()) return;
  if (variants != 1) {
    in.Fail("gob: the definition of type " + std::to_string(id) + " describes " + std::to_string(variants) +
            " kinds of type");
    return;
  }
  if (const std::string contradiction = contradictionOf(type, id, claimed_id); !contradiction.empty()) {
    in.Fail("gob: " + contradiction);
    return;
  }
  defined_.emplace(id, std::move(type));
  held_ = kMaxDefinedBytes - budget.left;
}

std::string Describe(const WireType& type) {
  static const char* const kKindNames[] = {"bool",      "int",   "uint",  "float",  "[]byte", "string",       "complex",
                                           "interface", "array", "slice", "struct", "map",    "encoded value"};
  std::string text = kKindNames[static_cast<int>(type.kind)];
  if (type.kind > Kind::kInterface && !type.name.empty()) text += " " + type.name;
  return text;
}

void WriteDefinition(TypeId id, const WireType& type, Writer& out) {
  switch (type.kind) {
    case Kind::kSlice:
      out.Uint(kSliceT + 1);
      writeCommon(id, type, out);
      out.Uint(1);
      out.Int(type.element);
      break;
    case Kind::kMap:
      out.Uint(kMapT + 1);
      writeCommon(id, type, out);
      out.Uint(1);
      out.Int(type.key);
      out.Uint(1);
      out.Int(type.element);
      break;
    case Kind::kStruct:
      out.Uint(kStructT + 1);
      writeCommon(id, type, out);
      out.Uint(1);
      out.Uint(type.fields.size());
      for (const FieldType& field : type.fields) {
        out.Uint(1);
        out.Counted(field.name);
        out.Uint(1);
        out.Int(field.type);
        out.Uint(0);
      }
      break;
    default:
      // The encoder writes no other kinds of definition.
      break;
  }
  out.Uint(0);  // end of the record
  out.Uint(0);  // end of wireType
}

}  // namespace cfplugin::gob
