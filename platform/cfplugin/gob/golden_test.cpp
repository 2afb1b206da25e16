// Streams written by Go's own encoder, one per kind of value, read back:
// each value must be walked or skipped without error, and the known values
// around it must still read right.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/cfplugin/gob/decoder.h"
#include "platform/cfplugin/gob/memory_stream.h"
#include "test/support/peer_processes.h"

namespace cfplugin::gob {
namespace {

// Go's Holder[T] without its Value field, which must be skipped.
struct Holder {
  // The decoder matches fields by name, so the unlisted Value goes to SkipValue. After then reads
  // right only if that walk stopped exactly on Value's last byte.
  std::string Before;
  std::string After;
};

struct Leaf {
  std::string Name;
  std::int64_t Count = 0;
};

// Apart from Z, each starting value differs from the one the test expects, so a field the decoder
// failed to fill shows up as a mismatch.
struct Known {
  bool B = false;
  std::int64_t I = 0;
  std::uint64_t U = 0;
  double F = 0;
  std::string S;
  std::vector<std::string> L;
  std::map<std::string, std::string> M;
  Leaf N;
  std::int64_t Z = -1;  // not sent, so it keeps this value
};

}  // namespace

// A specialization must stand in a namespace that encloses the primary template, so the unnamed
// namespace is closed above and reopened after the schemas.
template <>
struct Schema<Holder> {
  // When decoding, this name serves only the error text: Expect compares kinds, not the name the
  // stream gives its type.
  static constexpr std::string_view name = "Holder";
  static constexpr auto fields = std::tuple{Field{"Before", &Holder::Before}, Field{"After", &Holder::After}};
};

template <>
struct Schema<Leaf> {
  static constexpr std::string_view name = "Leaf";
  static constexpr auto fields = std::tuple{Field{"Name", &Leaf::Name}, Field{"Count", &Leaf::Count}};
};

template <>
struct Schema<Known> {
  static constexpr std::string_view name = "Known";
  // Z is listed although it is not sent. ForEachField visits only the fields a delta reaches, so
  // nothing writes to it and its -1 stays.
  static constexpr auto fields = std::tuple{Field{"B", &Known::B}, Field{"I", &Known::I}, Field{"U", &Known::U},
                                            Field{"F", &Known::F}, Field{"S", &Known::S}, Field{"L", &Known::L},
                                            Field{"M", &Known::M}, Field{"N", &Known::N}, Field{"Z", &Known::Z}};
};

namespace {

class GoldenStreams : public ::testing::Test {
 protected:
  // Runs the peer program once for the whole suite; the tests only read the files it leaves in the
  // directory.
  static void SetUpTestSuite() {
    directory_ = new testing_support::TempDir;
    const auto written = testing_support::Run({testing_support::PeersProgram(), "golden", directory_->path().string()});
    ASSERT_EQ(written.status, 0) << written.err;
  }
  static void TearDownTestSuite() { delete directory_; }

  static std::vector<std::uint8_t> Stream(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The iterators do not convert to a byte, so these braces pick the range constructor. A file
    // that cannot be opened yields an empty vector here.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static testing_support::TempDir* directory_;
};

testing_support::TempDir* GoldenStreams::directory_ = nullptr;

TEST_F(GoldenStreams, EveryKindIsSkippedAndWhatFollowsReadsRight) {
  // Counted so that an empty or nearly empty directory fails the check at the end instead of
  // passing with nothing tested.
  int streams = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory_->path())) {
    // The file's stem is also part of the expected texts: a file x.gob must hold "before-x",
    // "after-x" and "end-x".
    const std::string name = entry.path().stem().string();
    // This stream holds a Known value instead, which BasicKindsReadIntoTheirTypes reads.
    if (name == "known") continue;
    ++streams;
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = Stream(entry.path());
    MemoryStream stream(bytes);
    // Type ids and definitions belong to one stream, so each file gets a fresh decoder, kept for
    // all the values in it.
    Decoder decoder(stream);

    Holder holder;
    const base::Status read_holder = decoder.Decode(holder);
    EXPECT_TRUE(read_holder.ok()) << read_holder.error().message();
    EXPECT_EQ(holder.Before, "before-" + name);
    EXPECT_EQ(holder.After, "after-" + name);
    // Moves on rather than ending the test, so one failing kind does not hide the results of the
    // others.
    if (!read_holder.ok()) continue;

    // A value at the top of a message passes through ReadSingletonMark first, a path that Value,
    // as a struct field, does not take.
    const base::Status skipped = decoder.Skip();
    EXPECT_TRUE(skipped.ok()) << skipped.error().message();
    if (!skipped.ok()) continue;

    std::string end;
    const base::Status read_end = decoder.Decode(end);
    EXPECT_TRUE(read_end.ok()) << read_end.error().message();
    EXPECT_EQ(end, "end-" + name);
    // Nothing is left to read. Next hands back the message reader's own error, not one rebuilt by
    // Finish, which is why its kind can be checked below.
    const base::Status after_end = decoder.Skip();
    EXPECT_FALSE(after_end.ok());
    if (after_end.ok()) continue;
    EXPECT_EQ(after_end.error().kind(), base::Error::Kind::kEndOfStream);
    EXPECT_EQ(after_end.error().message(), kEndOfStream);
  }
  EXPECT_GE(streams, 20);
}

TEST_F(GoldenStreams, BasicKindsReadIntoTheirTypes) {
  const std::vector<std::uint8_t> bytes = Stream(directory_->path() / "known.gob");
  MemoryStream stream(bytes);
  Decoder decoder(stream);
  Known known;
  const base::Status read = decoder.Decode(known);
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_TRUE(known.B);
  EXPECT_EQ(known.I, -42);
  // Too large for 32 bits, and the shift needs the 64-bit operand for the same reason.
  EXPECT_EQ(known.U, std::uint64_t{1} << 40);
  EXPECT_EQ(known.F, 17.0);
  EXPECT_EQ(known.S, "text");
  EXPECT_EQ(known.L, (std::vector<std::string>{"one", "two"}));
  // Map elements have no deltas and are read in pairs, so an empty value still arrives with its
  // key, unlike a zero struct field.
  EXPECT_EQ(known.M, (std::map<std::string, std::string>{{"k", "v"}, {"empty", ""}}));
  EXPECT_EQ(known.N.Name, "leaf");
  EXPECT_EQ(known.N.Count, 3);
  EXPECT_EQ(known.Z, -1);
}

// A stream of Go's own encoder whose value reaches many wide struct types,
// each defined before the value: a few of them are read as any stream is,
// but no number of them may take the decoder past its bound.
TEST(ManyTypes, AStreamDefinesWhatAPeerNeedsAndNoMore) {
  struct Case {
    int types;
    bool refused;
  };
  // One count on each side of the bound, so the test fails if the limit is too tight for 4 types
  // or does not stop 40.
  for (const Case& c : {Case{4, false}, Case{40, true}}) {
    SCOPED_TRACE(std::to_string(c.types) + " types");
    const auto written = testing_support::Run({testing_support::PeersProgram(), "many-types", std::to_string(c.types)});
    ASSERT_EQ(written.status, 0) << written.err;
    const std::vector<std::uint8_t> bytes(written.out.begin(), written.out.end());
    MemoryStream stream(bytes);
    Decoder decoder(stream);
    Holder holder;
    const base::Status read = decoder.Decode(holder);
    if (c.refused) {
      ASSERT_FALSE(read.ok());
      // Only the two ends of the message are compared; the part between them, which tells which
      // definition went past the bound, is left open.
      EXPECT_TRUE(read.error().message().starts_with("gob: the definition of type ")) << read.error().message();
      EXPECT_TRUE(
          read.error().message().ends_with(" takes the stream's types past 1048576 bytes, the most one "
                                           "stream may define"))
          << read.error().message();
      continue;
    }
    ASSERT_TRUE(read.ok()) << read.error().message();
    EXPECT_EQ(holder.Before, "before-many-types");
    EXPECT_EQ(holder.After, "after-many-types");
    // This stream has no value to skip: the closing string comes straight after the Holder.
    std::string end;
    const base::Status read_end = decoder.Decode(end);
    ASSERT_TRUE(read_end.ok()) << read_end.error().message();
    EXPECT_EQ(end, "end");
  }
}

}  // namespace
}  // namespace cfplugin::gob
