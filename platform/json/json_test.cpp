#include <gtest/gtest.h>

#include <array>

#include "platform/json/scanner.h"
#include "platform/json/string_fields.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "test/support/peer_processes.h"

namespace json {
namespace {

TEST(JsonQuote, EscapesAsGoDoes) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a<b>c&d", R"("a\u003cb\u003ec\u0026d")"},
      {"quote \" backslash \\ slash /", R"("quote \" backslash \\ slash /")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("nul\0end", 7), R"("nul\u0000end")"},
      {"caf\xC3\xA9 \xE4\xB8\x96 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE4\xB8\x96 \xF0\x9F\x98\x80\""},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", R"("line\u2028para\u2029")"},
      {"bad \xFF byte", R"("bad \ufffd byte")"},
      {"cut \xE4\xB8", R"("cut \ufffd\ufffd")"},
      {"overlong \xC0\xAF", R"("overlong \ufffd\ufffd")"},
      {"surrogate \xED\xA0\x80", R"("surrogate \ufffd\ufffd\ufffd")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.text), c.quoted) << c.text;
}

TEST(JsonWriter, CompactObjectsSortKeysByByte) {
  EXPECT_EQ(CompactObject({}), "{}");
  EXPECT_EQ(CompactObject({{"encryption_key", "k<&>"}}), R"({"encryption_key":"k\u003c\u0026\u003e"})");
  EXPECT_EQ(CompactObject({{"encryption_key", ""}, {"backup_guid", "g"}, {"B", "upper first"}}),
            R"({"B":"upper first","backup_guid":"g","encryption_key":""})");
}

TEST(JsonWriter, IndentedObjectsKeepTheirOrder) {
  EXPECT_EQ(IndentedObject({{"z", "1"}, {"a", "2\n"}}), "{\n  \"z\": \"1\",\n  \"a\": \"2\\n\"\n}");
  EXPECT_EQ(IndentedObject({}), "{}");
}

constexpr std::string_view kRecord = "pkg.Record";
constexpr std::array<std::string_view, 2> kNames = {"backup_guid", "service"};

TEST(JsonStringFields, ReadsTheWantedStrings) {
  struct Case {
    std::string document;
    std::vector<std::string> values;
  };
  const std::vector<Case> cases = {
      {R"({"backup_guid":"g","service":"s"})", {"g", "s"}},
      {"  \n{\"service\" : \"s\"}\t\r\n", {"", "s"}},
      {"null", {"", ""}},
      {" null ", {"", ""}},
      {"{}", {"", ""}},
      {R"({"BACKUP_GUID":"upper","Service":"mixed"})", {"upper", "mixed"}},
      {R"({"backup_guid":"first","Backup_Guid":"second","backup_guid":"third"})", {"third", ""}},
      {R"({"backup_guid":"set","backup_guid":null})", {"set", ""}},
      {R"({"backup_guid":null,"backup_guid":"later"})", {"later", ""}},
      {R"({"other":{"backup_guid":"nested","list":[1,{"service":"x"}]},"n":5,"service":"top"})", {"", "top"}},
      {"{\"\xE2\x84\xAA\":1,\"\xC5\xBF\x65rvice\":\"long s\"}", {"", "long s"}},
      {R"({"backup_guid":"\u003c\u00e9\ud83d\ude00"})", {"<\xC3\xA9\xF0\x9F\x98\x80", ""}},
      {R"({"backup_guid ":"trailing space is another key"})", {"", ""}},
      {R"({"backup_guid":"\u0067\u0075\u0069\u0064","ser\u0076ice":"escaped key"})", {"guid", "escaped key"}},
      // As Go reads them: each byte that is not UTF-8, and each lone
      // surrogate, is U+FFFD; ignored values may hold anything a string may.
      {"{\"backup_guid\":\"\xFF\"}", {"\xEF\xBF\xBD", ""}},
      {"{\"description\":\"caf\xE9 cr\xE8me\",\"backup_guid\":\"g-1\"}", {"g-1", ""}},
      {"{\"backup_guid\":\"cut \xE4\xB8 overlong \xC0\xAF surrogate \xED\xA0\x80\"}",
       {"cut \xEF\xBF\xBD\xEF\xBF\xBD overlong \xEF\xBF\xBD\xEF\xBF\xBD surrogate "
        "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
        ""}},
      {R"({"backup_guid":"\ud800 \udc00 \ud83d\u0041"})",
       {"\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"
        "A",
        ""}},
      {"{\"s\xFF\":1,\"service\":\"s\"}", {"", "s"}},
      {R"({"x":[{"y":[[],{}]},-0.5e+3,1E2,0,true,false,null,"\"\\\/\b\f\n\r\t"],"service":"deep"})", {"", "deep"}},
      {R"({"backup_guid":"\"\\\/\b\f\n\r\t-g"})", {"\"\\/\b\f\n\r\t-g", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const auto values = ReadStringFields(c.document, kRecord, kNames);
    EXPECT_TRUE(values.ok()) << values.error().message();
    if (values.ok()) {
      EXPECT_EQ(*values, c.values);
    }
  }
}

TEST(JsonStringFields, RejectsWhatIsNotOneSuitableObject) {
  struct Case {
    std::string document;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"[]", "json: cannot unmarshal array into Go value of type pkg.Record"},
      {R"("text")", "json: cannot unmarshal string into Go value of type pkg.Record"},
      {"42", "json: cannot unmarshal number into Go value of type pkg.Record"},
      {"true", "json: cannot unmarshal bool into Go value of type pkg.Record"},
      {R"({"backup_guid":5})", "json: cannot unmarshal number into Go struct field Record.backup_guid of type string"},
      {R"({"SERVICE":{"name":"x"}})",
       "json: cannot unmarshal object into Go struct field Record.service of type string"},
      {R"({"service":["x"]})", "json: cannot unmarshal array into Go struct field Record.service of type string"},
      {R"({"backup_guid":false,"backup_guid":"later valid"})",
       "json: cannot unmarshal bool into Go struct field Record.backup_guid of type string"},
      {R"({"backup_guid":"g","service":1,"backup_guid":[]})",
       "json: cannot unmarshal number into Go struct field Record.service of type string"},
      // The syntax comes first, as in Go.
      {R"({"backup_guid":5,)", "unexpected end of JSON input"},
      {R"({"backup_guid":"g", "x":[[[[)", "unexpected end of JSON input"},
      {R"({"backup_guid":"g"} trailing)", "invalid character 't' after top-level value"},
      {"{\"backup_guid\":\"tab\there\"}", "invalid character '\\t' in string literal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const auto values = ReadStringFields(c.document, kRecord, kNames);
    EXPECT_FALSE(values.ok());
    if (!values.ok()) {
      EXPECT_EQ(values.error().message(), c.error);
    }
  }
}

// Null visitor: the walk only checks.
struct Checks : Visitor {
  void Key(std::string_view) override {}
  void Scalar(Kind, std::string_view, std::size_t) override {}
  void Open(Kind, std::size_t) override {}
  void Close(std::size_t) override {}
};

std::string verdict(const base::Status& status) { return status.ok() ? "ok" : status.error().message(); }

// The scanner accepts what Go's reader accepts and words each fault as Go
// does, byte for byte: Go's own reader is asked.
TEST(JsonScanner, AcceptsAndRefusesInGosWords) {
  const std::vector<std::string> documents = {
      // Accepted, bytes that are not UTF-8 among them.
      "null",
      " \t\r\n1 ",
      "-0.5e+3",
      "1E2",
      "0",
      R"("\"\\\/\b\f\n\r\t\u00e9\uD83D")",
      "\"\xff\x7f\"",
      "[]",
      "{}",
      R"({"a":[{"b":null},true,false]})",
      // Refused where the input ends.
      "",
      " ",
      "[",
      "{",
      R"({"a")",
      R"({"a":)",
      "[1,",
      R"("abc)",
      "\"abc\\",
      R"("\u12)",
      "nul",
      "tru",
      "fals",
      "-",
      "1.",
      "1e",
      "1e+",
      // Refused at a byte.
      "not json",
      "{}{}",
      "{} x",
      "[1]]",
      "\xff",
      "\xef\xbb\xbf{}",
      "'single'",
      "]",
      "}",
      "[1,]",
      "[1 2]",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({1:2})",
      R"({"a":1 "b":2})",
      R"({"n":01})",
      R"({"n":.5})",
      R"({"n":+1})",
      R"({"n":-x})",
      R"({"n":1.x})",
      R"({"n":1ex})",
      R"({"n":1e+x})",
      "nulx",
      "trUe",
      "falsy",
      R"({"k":[1,{"x":tru}]})",
      R"("\x")",
      R"("\u12G4")",
      // Control characters in a string, and how bytes are shown.
      "\"tab\there\"",
      "\"\x01\"",
      "\"\x0b\"",
      "\"\n\"",
      "[\x80]",
      "[\x85]",
      "[\xa0]",
      "[\xa1]",
      "[\xad]",
      "[\xc3\xa9]",
      "[\\]",
      "[\x7f]",
      std::string("[\0]", 3),
      "['\"]",
      // The nesting bound.
      std::string(10000, '[') + std::string(10000, ']'),
      std::string(10001, '[') + std::string(10001, ']'),
      std::string(4 << 20, '['),
  };
  const std::vector<std::string> go = testing_support::GoReadings({"json-verdicts"}, documents);
  ASSERT_EQ(go.size(), documents.size());
  for (std::size_t i = 0; i < documents.size(); ++i) {
    Checks checks;
    EXPECT_EQ(verdict(Scan(documents[i], checks)), go[i]) << documents[i].substr(0, 80);
  }
  // The reader of the dashboard's responses words them so too.
  EXPECT_EQ(ReadStringFields("{\"backup_guid\":\"g\"", kRecord, kNames).error().message(),
            "unexpected end of JSON input");
  EXPECT_EQ(ReadStringFields("backup", kRecord, kNames).error().message(),
            "invalid character 'b' looking for beginning of value");
}

// Go's reader allows 10000 levels, and so does the scanner (Go's own
// verdicts on the bound are among those above); the trace's walk has none.
TEST(JsonScanner, NestingDeeperThanTheBoundIsRefused) {
  Checks checks;
  const auto nested = [](std::size_t depth, std::string_view open, std::string_view close) {
    std::string document;
    for (std::size_t i = 0; i < depth; ++i) document += open;
    for (std::size_t i = 0; i < depth; ++i) document += close;
    return document;
  };
  const std::string refused = "invalid character '[' exceeded max depth";
  EXPECT_EQ(verdict(Scan(nested(kMaxDepth, "[", "]"), checks)), "ok");
  EXPECT_EQ(verdict(Scan(nested(kMaxDepth, "{\"a\":[", "]}"), checks)), "invalid character '{' exceeded max depth");
  EXPECT_EQ(verdict(Scan(nested(kMaxDepth - 1, "[", "]").insert(kMaxDepth - 1, "{}"), checks)), "ok");
  EXPECT_EQ(verdict(Scan(nested(kMaxDepth + 1, "[", "]"), checks)), refused);
  EXPECT_EQ(verdict(Scan(std::string(4 << 20, '['), checks)), refused);
  EXPECT_EQ(ReadStringFields(nested(kMaxDepth + 1, "{\"x\":", "}"), kRecord, kNames).error().message(),
            "invalid character '{' exceeded max depth");
  // The trace's walk sees every level.
  EXPECT_EQ(verdict(Scan(nested(100000, "[", "]"), checks, kNoDepthLimit)), "ok");
}

TEST(JsonValue, FindsMembersAsGoMatchesFields) {
  const std::string document = R"( {"resources": [{"name": "a", "Name": "b", "guid": "1"}, 7, {"NAME": "c"}],
      "x": {"deep": {"er": "\u0041\u00e9"}}, "ser\u0076ice": "escaped", "list": "first", "LIST": null,
      "X": {"deep": {"other": 1}, "Deep": null}, "x": null} )";
  const auto value = Value::Parse(document);
  ASSERT_TRUE(value.ok()) << value.error().message();
  EXPECT_EQ(value->kind(), Kind::kObject);
  EXPECT_EQ(value->At({"x", "deep", "er"})->String(), "A\xC3\xA9");
  EXPECT_EQ(value->At({"service"})->String(), "escaped");
  EXPECT_EQ(value->At({"list"})->String(), "first");  // a later null leaves it
  std::vector<Kind> lists;
  value->ForEachAt({"list"}, [&](const Value& list) { lists.push_back(list.kind()); });
  EXPECT_EQ(lists, (std::vector<Kind>{Kind::kString, Kind::kNull}));
  // An object given again adds to the first, member by member.
  EXPECT_EQ(value->At({"x", "deep", "other"})->kind(), Kind::kNumber);
  EXPECT_FALSE(value->At({"x", "nothing"}));
  EXPECT_FALSE(value->At({"service", "inside a text"}));
  std::vector<std::string> names;
  value->At({"resources"})->ForEachElement([&](const Value& element) {
    const auto name = element.At({"name"});
    names.push_back(name ? name->String() : "-");
  });
  EXPECT_EQ(names, (std::vector<std::string>{"b", "-", "c"}));
  EXPECT_TRUE(value->At({"x", "deep", "er"})->Is("A\xC3\xA9"));
  EXPECT_FALSE(value->At({"x", "deep", "er"})->Is("A"));
  EXPECT_FALSE(value->At({"x"})->Is(""));
  EXPECT_EQ(Value::Parse("[1,").error().message(), "unexpected end of JSON input");
  EXPECT_EQ(Value::Parse(" 5 ")->kind(), Kind::kNumber);
}

TEST(JsonStringFields, FindTheEndOfALongStringWhereverItFalls) {
  // Long strings are passed over in words of eight bytes: an escape, a quote
  // or a control character is found at every offset within a word.
  for (std::size_t offset = 0; offset < 24; ++offset) {
    SCOPED_TRACE(offset);
    const std::string before(offset, 'a');
    const std::string after(17, 'b');
    const std::string document = "{\"service\":\"" + before + "\\\"" + after + "\"}";
    const auto values = ReadStringFields(document, kRecord, kNames);
    EXPECT_TRUE(values.ok() && (*values)[1] == before + "\"" + after);
    EXPECT_FALSE(ReadStringFields("{\"service\":\"" + before + "\x1f" + after + "\"}", kRecord, kNames).ok());
    const auto ended =
        ReadStringFields("{\"service\":\"" + before + "\",\"backup_guid\":\"" + after + "\"}", kRecord, kNames);
    EXPECT_TRUE(ended.ok() && *ended == (std::vector<std::string>{after, before}));
  }
}

TEST(JsonStringFields, FoldsCaseAsUnicodeDoes) {
  EXPECT_TRUE(EqualFold("ENCRYPTION_KEY", "encryption_key"));
  EXPECT_TRUE(
      EqualFold("encryption_\xE2\x84\xAA"
                "ey",
                "encryption_key"));  // Kelvin sign
  EXPECT_TRUE(
      EqualFold("\xC5\xBF"
                "ervice",
                "service"));  // long s
  EXPECT_FALSE(EqualFold("servic", "service"));
  EXPECT_FALSE(EqualFold("services", "service"));
  EXPECT_FALSE(EqualFold("s\xC3\xA9rvice", "service"));
  EXPECT_FALSE(EqualFold("backup-guid", "backup_guid"));
}

}  // namespace
}  // namespace json
