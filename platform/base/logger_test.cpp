#include "platform/base/logger.h"

#include <gtest/gtest.h>

#include "test/support/captured_file.h"
#include "test/support/log.h"

namespace base {
namespace {

TEST(Logger, EntriesCarryTheLocalDateAndTime) {
  std::tm when{};
  when.tm_year = 2025 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 4;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 7;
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

}  // namespace
}  // namespace base
