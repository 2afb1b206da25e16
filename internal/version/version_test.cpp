/*
 * Runs ParseVersionString over a table of strings: signs, malformed input and both ends of the
 * 64-bit range.
 */
#include <gtest/gtest.h>

#include "internal/version/version.h"

namespace version {
namespace {

TEST(VersionString, ReadsDecimalIntegersAndNeverFails) {
  struct Case {
    std::string_view text;
    std::int64_t value;
  };
  // The rows ending in 807 and 808 lie on either side of the upper limit, and those ending in
  // -...808 and -...809 of the lower one. The last row shows that a stray letter outweighs
  // saturation.
  const std::vector<Case> cases = {
      {"1", 1},
      {"3", 3},
      {"0", 0},
      {"007", 7},
      {"+12", 12},
      {"-12", -12},
      {"-0", 0},
      {"", 0},
      {"x", 0},
      {"+", 0},
      {"-", 0},
      {"1.3", 0},
      {" 1", 0},
      {"1 ", 0},
      {"1_000", 0},
      {"0x10", 0},
      {"++1", 0},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MAX},
      {"99999999999999999999999", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", INT64_MIN},
      {"-99999999999999999999999", INT64_MIN},
      {"99999999999999999999999x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseVersionString(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace version
