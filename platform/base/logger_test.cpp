/*
 * Pins down the text of a log entry in two stages: first from a fixed time, where the whole line
 * can be compared, then through a Logger writing to a captured file, where the expected text has
 * "<time>" in place of the clock's reading. The last test passes a secret through Error, Warning
 * and Print to show which of them the scrubber touches.
 */
#include "platform/base/logger.h"

#include <gtest/gtest.h>

#include <functional>

#include "test/support/captured_file.h"
#include "test/support/log.h"

namespace base {
namespace {

TEST(Logger, EntriesCarryTheLocalDateAndTime) {
  std::tm when{};
  when.tm_year = 2025 - 1900;
  // Months count from 0, so 2 is March and prints as 03.
  when.tm_mon = 2;
  when.tm_mday = 4;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 7;
  // Lets mktime work out daylight saving itself, so the hour stays 09 in the zone the test runs
  // in.
  when.tm_isdst = -1;
  const std::time_t time = std::mktime(&when);
  EXPECT_EQ(base::Logger::Entry(time, {"Error:", "Status Code 500"}), "2025/03/04 09:05:07 Error: Status Code 500\n");
  EXPECT_EQ(base::Logger::Entry(time, {"two\nlines"}), "2025/03/04 09:05:07 two\nlines\n");
  EXPECT_EQ(base::Logger::Entry(time, {""}), "2025/03/04 09:05:07 \n");
}

TEST(Logger, PrintWritesOneEntryAtTheCurrentTime) {
  testing_support::CapturedFile out;
  Logger(out.get()).Print({"Warning:", "one", "two"});
  EXPECT_EQ(testing_support::Log(out.Text()), "<time> Warning: one two\n");
}

TEST(Logger, ErrorsAndWarningsAreScrubbedResultsAreNot) {
  struct Case {
    std::function<bool(const Logger&)> print;
    std::string entry;
  };
  const std::vector<Case> cases = {
      {[](const Logger& log) { return log.Error("denied: s3cret"); }, "<time> Error: denied: [hidden]\n"},
      {[](const Logger& log) { return log.Warning("CF_TRACE: s3cret"); }, "<time> Warning: CF_TRACE: [hidden]\n"},
      {[](const Logger& log) { return log.Print({"{\"echo\":\"s3cret\"}"}); }, "<time> {\"echo\":\"s3cret\"}\n"},
  };
  const Logger::Scrubber scrub = [](std::string text) {
    // Replaces the first occurrence alone, which is enough as no case holds two.
    if (const auto at = text.find("s3cret"); at != std::string::npos) text.replace(at, 6, "[hidden]");
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    testing_support::CapturedFile out;
    EXPECT_TRUE(c.print(Logger(out.get(), scrub)));
    EXPECT_EQ(testing_support::Log(out.Text()), c.entry);
  }
  // Without a scrubber, strings are written as they are.
  testing_support::CapturedFile out;
  Logger(out.get()).Error("denied: s3cret");
  EXPECT_EQ(testing_support::Log(out.Text()), "<time> Error: denied: s3cret\n");
}

}  // namespace
}  // namespace base
