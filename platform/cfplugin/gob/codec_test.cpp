/*
 * Tests the gob encoder and decoder from the bottom up: single integers and floats, then the
 * documented Point stream in both directions, then streams built by hand from small helpers. The
 * helpers write definitions and values byte by byte, so a test can produce input that the Encoder
 * has no way to write, such as a false field count. Further tests sit on both sides of the
 * decoder's limits for fields, bytes of definitions and depth. The last one sends a recursive
 * record through the encoder, this decoder and a separate Go program.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cfplugin/gob/decoder.h"
#include "platform/cfplugin/gob/encoder.h"
#include "platform/cfplugin/gob/memory_stream.h"
#include "test/support/peer_processes.h"

namespace cfplugin::gob {
namespace {

struct Point {
  std::int64_t X = 0;
  std::int64_t Y = 0;
};

// A type that contains itself, to build deep values.
struct Chain {
  // A vector may be declared with a type that is still incomplete, as Chain is here; a plain Chain
  // member could not be.
  std::vector<Chain> Next;
};

}  // namespace

// The specializations stand outside the unnamed namespace because a template can be specialized
// only in a namespace that encloses it; hence the namespace is closed above and reopened below.
template <>
struct Schema<Point> {
  static constexpr std::string_view name = "Point";
  // The order of this tuple is the order of the fields in the definition: X is field 0 and Y field
  // 1. Swapping them would change the bytes that the encoder test compares.
  static constexpr auto fields = std::tuple{Field{"X", &Point::X}, Field{"Y", &Point::Y}};
};

template <>
struct Schema<Chain> {
  static constexpr std::string_view name = "Chain";
  static constexpr auto fields = std::tuple{Field{"Next", &Chain::Next}};
};

namespace {

using ByteVector = std::vector<std::uint8_t>;

// The example stream of the format's documentation: Point{22, 33}.
const ByteVector kDocumentedPoint = {0x1f, 0xff, 0x81, 0x03, 0x01, 0x01, 0x05, 0x50, 0x6f, 0x69, 0x6e, 0x74, 0x01, 0xff,
                                     0x82, 0x00, 0x01, 0x02, 0x01, 0x01, 0x58, 0x01, 0x04, 0x00, 0x01, 0x01, 0x59, 0x01,
                                     0x04, 0x00, 0x00, 0x00, 0x07, 0xff, 0x82, 0x01, 0x2c, 0x01, 0x42, 0x00};

// Reads the first value of a stream with a decoder of its own, so no type is known beforehand and
// the stream has to bring its definitions. A decoding error is returned in place of the value.
template <class T>
base::Result<T> decodeOne(const ByteVector& stream) {
  MemoryStream bytes(stream);
  Decoder decoder(bytes);
  T value{};
  TRY(decoder.Decode(value));
  return value;
}

// An unsigned integer up to 127 is a single byte. A larger one is led by its byte count, negated,
// with the bytes following from the highest: 256 needs two, so it is 0xfe (-2), 0x01, 0x00.
TEST(GobPrimitives, MatchTheDocumentedEncodings) {
  struct Case {
    std::uint64_t value;
    ByteVector bytes;
  };
  for (const Case& c : std::vector<Case>{{0, {0x00}},
                                         {7, {0x07}},
                                         {127, {0x7f}},
                                         {128, {0xff, 0x80}},
                                         {256, {0xfe, 0x01, 0x00}},
                                         {UINT64_MAX, {0xf8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}}}) {
    Writer out;
    out.Uint(c.value);
    EXPECT_EQ(out.bytes(), c.bytes) << c.value;
    Cursor in(c.bytes);
    EXPECT_EQ(in.Uint(), c.value);
    // Reading the right value is not enough: the cursor must also stand exactly at the end, or the
    // next item would be read from the wrong place.
    EXPECT_TRUE(in.ok() && in.remaining() == 0);
  }
  Writer out;
  // A signed integer is shifted left by one, with the low bit telling that it was complemented.
  // -129 complements to 128, shifts to 256 and gains the bit: 257, which is 0x01 0x01 after the
  // count 0xfe.
  out.Int(-129);
  EXPECT_EQ(out.bytes(), (ByteVector{0xfe, 0x01, 0x01}));
  // -129, then the float 17.0 as the format's documentation writes it.
  const ByteVector documented{0xfe, 0x01, 0x01, 0xfe, 0x31, 0x40};
  Cursor in(documented);
  EXPECT_EQ(in.Int(), -129);
  // A float's eight bytes are reversed and sent as an unsigned integer, which keeps round numbers
  // short: 17.0 is 0x4031000000000000, reversed 0x3140, so three bytes with the count.
  EXPECT_EQ(in.Float(), 17.0);
  // The two ends use all 64 bits once shifted: INT64_MIN becomes UINT64_MAX and INT64_MAX becomes
  // UINT64_MAX - 1. A shift done in signed arithmetic could go wrong here.
  Writer extremes;
  extremes.Int(INT64_MIN);
  extremes.Int(INT64_MAX);
  Cursor back(extremes.bytes());
  EXPECT_EQ(back.Int(), INT64_MIN);
  EXPECT_EQ(back.Int(), INT64_MAX);
}

TEST(GobDecoder, ReadsTheDocumentedExample) {
  const auto point = decodeOne<Point>(kDocumentedPoint);
  ASSERT_TRUE(point.ok()) << point.error().message();
  EXPECT_EQ(point->X, 22);
  EXPECT_EQ(point->Y, 33);
}

TEST(GobEncoder, WritesTheDocumentedExample) {
  Encoder encoder;
  ByteVector out;
  encoder.Encode(Point{22, 33}, out);
  EXPECT_EQ(out, kDocumentedPoint);
  // The second value of a type goes without its definition.
  ByteVector again;
  encoder.Encode(Point{22, 33}, again);
  // The last 8 bytes are the value's message: the count 7, id 65 as 0xff 0x82, a step of 1 to X,
  // 22 as 0x2c, a step of 1 to Y, 33 as 0x42, and the closing zero. The same encoder must be used
  // twice, since it is what remembers that Point was defined.
  EXPECT_EQ(again, ByteVector(kDocumentedPoint.end() - 8, kDocumentedPoint.end()));
}

// Builds one message: a count, then the bytes.
ByteVector messageOf(const ByteVector& body) {
  Writer out;
  out.Uint(body.size());
  ByteVector message = out.bytes();
  message.insert(message.end(), body.begin(), body.end());
  return message;
}

ByteVector concat(std::initializer_list<ByteVector> parts) {
  ByteVector all;
  for (const ByteVector& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The definition of Point, as in the documented example, under id 65.
const ByteVector kPointDefinition(kDocumentedPoint.begin(), kDocumentedPoint.begin() + 32);

// A string value at the top of a message: id 6, the zero byte, the string.
ByteVector stringValue(const std::string& text) {
  ByteVector body = {0x0c, 0x00};
  Writer counted;
  counted.Counted(text);
  body.insert(body.end(), counted.bytes().begin(), counted.bytes().end());
  return messageOf(body);
}

// A chain nested `depth` levels: each level a slice of one element.
ByteVector deepChain(int depth) {
  // Chain (id 65) has a field Next of type []Chain (id 66).
  const ByteVector chain =
      messageOf({0xff, 0x81, 0x03, 0x01, 0x01, 0x05, 'C', 'h', 'a',  'i',  'n',  0x01, 0xff, 0x82, 0x00,
                 0x01, 0x01, 0x01, 0x04, 'N',  'e',  'x', 't', 0x01, 0xff, 0x84, 0x00, 0x00, 0x00});
  // 0xff 0x83 is -66, a negative id announcing the definition of type 66. The 0x02 picks the slice
  // kind, and the 0xff 0x82 near the end names 65, Chain, as the element, which closes the circle.
  const ByteVector slice = messageOf({0xff, 0x83, 0x02, 0x01, 0x02, 0xff, 0x84, 0x00, 0x01, 0xff, 0x82, 0x00, 0x00});
  ByteVector value = {0xff, 0x82};
  for (int i = 0; i < depth; ++i) value.insert(value.end(), {0x01, 0x01});  // field Next, one element
  // Ends the innermost chain, whose empty Next is left out. The loop below then ends the chains
  // around it, one zero apiece: depth 1 gives 0xff 0x82, 0x01 0x01, 0x00, 0x00.
  value.push_back(0x00);
  for (int i = 0; i < depth; ++i) value.push_back(0x00);
  return concat({chain, slice, messageOf(value)});
}

// One message defining struct type `id` (65 unless given), named `name`,
// as listing `count` fields, followed by `fields`, the bytes of the fields
// as sent.
ByteVector structDefinition(std::uint64_t count, const ByteVector& fields, TypeId id = 65,
                            const std::string& name = "T") {
  // Fields are sent as the distance from the previous field number, starting at -1, so the 3 below
  // lands on field 2, the struct kind. The id goes out twice, negated in front and plain inside,
  // and the two have to agree.
  Writer body;
  body.Int(-id);
  body.Uint(3);  // wireType.StructT
  body.Uint(1);  // structType.CommonType
  body.Uint(1);  // CommonType.Name
  body.Counted(name);
  body.Uint(1);  // CommonType.Id
  body.Int(id);
  body.Uint(0);
  body.Uint(1);  // structType.Field
  // The count is taken from the caller and not from the bytes, so that a test can announce more
  // fields than it sends.
  body.Uint(count);
  body.bytes().insert(body.bytes().end(), fields.begin(), fields.end());
  // Closes the struct type; the zero after it closes the wire type around it.
  body.Uint(0);
  body.Uint(0);
  return messageOf(body.bytes());
}

// A field as sent: its name, then its type, either left out when empty.
ByteVector fieldOf(const std::string& name, TypeId type) {
  Writer out;
  // The number of the last field written, -1 for none. It makes the step to the type, field 1,
  // come out right: 1 after a name, 2 without one. With both left out the result is a lone zero
  // byte.
  int number = -1;
  if (!name.empty()) {
    out.Uint(1);
    out.Counted(name);
    number = 0;
  }
  if (type != 0) {
    out.Uint(static_cast<std::uint64_t>(1 - number));
    out.Int(type);
  }
  out.Uint(0);
  return out.bytes();
}

// A byte no gob integer may start with: a definition that reads it fails
// on it, so an error about anything else shows that it stopped before.
const ByteVector kUnreadable = {0xf0};

TEST(GobDecoder, RejectsMalformedStreams) {
  // Streams are walked value by value; those marked "as Point" are read
  // into a Point, which also checks the kinds of the values.
  struct Case {
    const char* what;
    ByteVector stream;
    const char* error;
    bool as_point = false;
  };
  // Some of the counts, worked out: 0xfc announces four bytes, so 0xfc 0x10 0x00 0x00 0x00 is
  // 268435456; 0xf0 would announce sixteen, more than a 64-bit integer has. In the string case
  // 0x64 claims 100 bytes where 2 are left.
  const std::vector<Case> cases = {
      {"a message shorter than its count", {0x0a, 0x0c, 0x00, 0x02}, "closed inside a message"},
      {"a count over the limit", {0xfc, 0x10, 0x00, 0x00, 0x00}, "exceeds the limit"},
      {"an impossible count width", {0xf0, 0x01}, "invalid message length"},
      {"an empty message", {0x00}, "empty message"},
      {"a value of an undefined type", messageOf({0xff, 0x82, 0x00}), "unknown type id 65"},
      {"a string longer than the message", messageOf({0x0c, 0x00, 0x64, 'a', 'b'}), "exceeds the 2 bytes left"},
      {"an integer cut short", messageOf({0x04, 0x00, 0xfe, 0x01}), "inside an integer"},
      {"a redefined basic type", messageOf({0x03, 0x03, 0x01, 0x02, 0x02, 0x00, 0x00, 0x00}),
       "type id 2 is defined twice"},
      {"a type defined twice", concat({kPointDefinition, kPointDefinition}), "type id 65 is defined twice"},
      {"a definition of two kinds at once",
       messageOf({0xff, 0x81, 0x02, 0x01, 0x02, 0xff, 0x82, 0x00, 0x01, 0x04, 0x00, 0x02,
                  0x01, 0x02, 0xff, 0x82, 0x00, 0x01, 0x04, 0x01, 0x04, 0x00, 0x00}),
       "describes 2 kinds"},
      {"a definition naming another id",
       messageOf({0xff, 0x81, 0x02, 0x01, 0x02, 0xff, 0x84, 0x00, 0x01, 0x04, 0x00, 0x00}), "names itself 66"},
      {"a map without an element type",
       messageOf({0xff, 0x81, 0x04, 0x01, 0x02, 0xff, 0x82, 0x00, 0x01, 0x0c, 0x00, 0x00}),
       "lacks its key or element type"},
      {"a struct with two fields of one name",
       messageOf({0xff, 0x81, 0x03, 0x01, 0x02, 0xff, 0x82, 0x00, 0x01, 0x02, 0x01, 0x01,
                  'A',  0x01, 0x04, 0x00, 0x01, 0x01, 'A',  0x01, 0x04, 0x00, 0x00, 0x00}),
       "two fields named A"},
      {"a struct field without a name or a type, refused before the next is read",
       structDefinition(3, concat({fieldOf("A", id::kInt), fieldOf("", 0), kUnreadable})),
       "field number 1 of struct type 65 has no name"},
      {"a struct field with a type but no name", structDefinition(2, concat({fieldOf("", id::kInt), kUnreadable})),
       "field number 0 of struct type 65 has no name"},
      {"a struct field without a type, refused before the next is read",
       structDefinition(2, concat({fieldOf("A", 0), kUnreadable})), "field A of struct type 65 has no type"},
      {"more struct fields than a definition may hold, refused before any is read",
       structDefinition(kMaxStructFields + 1, concat({kUnreadable, ByteVector(2 * kMaxStructFields)})),
       "struct type 65 lists 1025 fields, more than the 1024 a definition may hold"},
      {"a struct field with a field number one past its last, refused before the next is read",
       structDefinition(2, concat({ByteVector{0x01, 0x01, 'A', 0x02, 0x04, 0x00}, kUnreadable})),
       "type definition has a field number out of range"},
      {"an array of length -1",
       messageOf({0xff, 0x81, 0x01, 0x01, 0x01, 0x01, 'A', 0x00, 0x01, 0x04, 0x01, 0x01, 0x00, 0x00}),
       "array type 65 has a negative length"},
      {"bytes after a definition",
       messageOf({0xff, 0x81, 0x02, 0x01, 0x02, 0xff, 0x82, 0x00, 0x01, 0x04, 0x00, 0x00, 0x07}),
       "1 bytes follow a type definition"},
      {"the most negative type id", messageOf({0xf8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
       "invalid type id"},
      {"a field number beyond the struct", concat({kPointDefinition, messageOf({0xff, 0x82, 0x03, 0x02, 0x00})}),
       "field number out of range"},
      {"a value of the wrong kind", concat({kPointDefinition, stringValue("x")}),
       "received string where Point is wanted", true},
      {"a field of the wrong kind",
       concat({messageOf({0xff, 0x81, 0x03, 0x01, 0x01, 0x05, 'P', 'o',  'i',  'n',  't',  0x01, 0xff,
                          0x82, 0x00, 0x01, 0x01, 0x01, 0x01, 'X', 0x01, 0x0c, 0x00, 0x00, 0x00}),
               messageOf({0xff, 0x82, 0x01, 0x01, 'a', 0x00})}),
       "field X: received string where a signed integer is wanted", true},
      {"bytes after a value", concat({kPointDefinition, messageOf({0xff, 0x82, 0x01, 0x2c, 0x00, 0x00})}),
       "1 bytes follow the value"},
      {"a count of more items than bytes",
       concat({messageOf({0xff, 0x83, 0x02, 0x01, 0x02, 0xff, 0x84, 0x00, 0x01, 0x0c, 0x00, 0x00}),
               messageOf({0xff, 0x84, 0x00, 0xfc, 0x7f, 0xff, 0xff, 0xff})}),
       "items exceeds"},
      {"values nested too deep", deepChain(kMaxDepth + 5), "nested deeper than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream bytes(c.stream);
    Decoder decoder(bytes);
    Point point;
    base::Status status = c.as_point ? decoder.Decode(point) : decoder.Skip();
    // A case may fail at its first read or at its second. Failing is not enough in either: the
    // message must hold the expected words, so a stream refused for some other reason still fails
    // the test.
    if (status.ok()) status = c.as_point ? decoder.Decode(point) : decoder.Skip();
    EXPECT_FALSE(status.ok());
    // Goes on to the next case, where an ASSERT would leave the test and hide the results of the
    // rest.
    if (status.ok()) continue;
    EXPECT_NE(status.error().message().find(c.error), std::string::npos) << status.error().message();
  }
}

TEST(GobDecoder, ReadsAStructOfAsManyFieldsAsADefinitionMayHold) {
  ByteVector fields;
  Writer value;
  // The value is built alongside its definition: id 65, then for field i a step of 1 and the
  // number i. F0 is written out although it is 0, so the steps stay equal.
  value.Int(65);
  for (std::uint64_t i = 0; i < kMaxStructFields; ++i) {
    const ByteVector field = fieldOf("F" + std::to_string(i), id::kInt);
    fields.insert(fields.end(), field.begin(), field.end());
    value.Uint(1);
    value.Int(static_cast<std::int64_t>(i));
  }
  value.Uint(0);
  const ByteVector stream = concat({structDefinition(kMaxStructFields, fields), messageOf(value.bytes())});
  MemoryStream bytes(stream);
  Decoder decoder(bytes);
  // Skip walks the value by the stream's own definition, so no C++ struct with that many members
  // is needed.
  const base::Status status = decoder.Skip();
  EXPECT_TRUE(status.ok()) << status.error().message();
}

// The bound on what a stream's definitions hold, as they are charged: each
// definition, each field, and the bytes of each name. Two definitions of
// exactly the bound are kept; one byte more is refused.
TEST(GobDecoder, DefinitionsOfExactlyTheBoundAreKeptAndOneByteMoreRefused) {
  constexpr std::size_t kFields = 1000;
  constexpr std::size_t kNameLength = 1000;
  ByteVector fields;
  for (std::size_t i = 0; i < kFields; ++i) {
    std::string name = "F" + std::to_string(i);
    // Padding with a letter keeps the names distinct, since "F1" and "F10" still differ after
    // their digits. Equal names would be refused before the bound is reached.
    name.resize(kNameLength, 'p');
    const ByteVector field = fieldOf(name, id::kInt);
    fields.insert(fields.end(), field.begin(), field.end());
  }
  const ByteVector wide = structDefinition(kFields, fields);
  const std::size_t wide_charge = sizeof(WireType) + 1 + kFields * (sizeof(FieldType) + kNameLength);
  // Guards the subtraction below, which is unsigned and would wrap to a huge name length if the
  // first definition alone filled the bound.
  ASSERT_LT(wide_charge + sizeof(WireType), kMaxDefinedBytes);
  // What is left for the name of type 66 once the first definition and the fixed charge of the
  // second are taken off. That type has no fields, so its name alone decides which side of the
  // bound it falls on.
  const std::size_t rest = kMaxDefinedBytes - wide_charge - sizeof(WireType);
  for (const std::size_t name_length : {rest, rest + 1}) {
    SCOPED_TRACE(name_length);
    // The stream ends with an empty value of type 66, because Skip needs a value to walk after the
    // definitions.
    const ByteVector stream =
        concat({wide, structDefinition(0, {}, 66, std::string(name_length, 'n')), messageOf({0xff, 0x84, 0x00})});
    MemoryStream bytes(stream);
    Decoder decoder(bytes);
    const base::Status status = decoder.Skip();
    if (name_length == rest) {
      EXPECT_TRUE(status.ok()) << status.error().message();
    } else {
      ASSERT_FALSE(status.ok());
      // The whole message is compared, as it names type 66: the first definition was accepted and
      // the second tipped the total.
      EXPECT_EQ(status.error().message(),
                "gob: the definition of type 66 takes the stream's types past 1048576 bytes, the most one stream may "
                "define");
    }
  }
}

TEST(GobDecoder, ReadsDeepButBoundedNesting) {
  // A link is a record inside a slice, two levels of nesting, so about half of kMaxDepth links
  // fit. The table of malformed streams has the other side, with kMaxDepth + 5 links.
  const auto chain = decodeOne<Chain>(deepChain(kMaxDepth / 2 - 1));
  ASSERT_TRUE(chain.ok()) << chain.error().message();
  int depth = 0;
  // Counts the links and not the records, so a lone Chain has depth 0.
  for (const Chain* link = &*chain; !link->Next.empty(); link = &link->Next[0]) ++depth;
  EXPECT_EQ(depth, kMaxDepth / 2 - 1);
}

TEST(GobEncoder, WritesARecordThatContainsItself) {
  Chain chain;
  Chain* link = &chain;
  // Moving the pointer into the new element is sound because no vector here gets a second one,
  // which could move the first.
  for (int i = 0; i < 3; ++i) link = &link->Next.emplace_back();
  Encoder encoder;
  ByteVector out;
  encoder.Encode(chain, out);
  // Chain takes its id before []Chain, and is defined first, as Go does.
  EXPECT_EQ(out, deepChain(3));
  // Equal bytes show that the encoder agrees with the helper; reading them back shows that the
  // decoder agrees with both.
  const auto back = decodeOne<Chain>(out);
  ASSERT_TRUE(back.ok()) << back.error().message();
  int depth = 0;
  for (const Chain* at = &*back; !at->Next.empty(); at = &at->Next[0]) ++depth;
  EXPECT_EQ(depth, 3);
  // Go's own decoder reads it too.
  const auto go =
      testing_support::Run({testing_support::PeersProgram(), "read-chain"}, {}, std::string(out.begin(), out.end()));
  EXPECT_EQ(go.status, 0) << go.err;
  EXPECT_EQ(go.out, "3\n");
}

}  // namespace
}  // namespace cfplugin::gob
