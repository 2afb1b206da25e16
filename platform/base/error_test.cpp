/*
 * Checks that wrapping keeps an error's kind and that TRY_ASSIGN hands on the first error.
 */
#include "platform/base/error.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Error, APrefixedErrorKeepsTheKindOfItsCause) {
  for (const Error::Kind kind : {Error::Kind::kFailure, Error::Kind::kEndOfStream}) {
    const Error wrapped = Error::Wrap("rpc: call: ", Error("the connection was closed", kind));
    EXPECT_EQ(wrapped.message(), "rpc: call: the connection was closed");
    EXPECT_EQ(wrapped.kind(), kind);
  }
  EXPECT_EQ(Error("plain").kind(), Error::Kind::kFailure);
}

Result<int> halfOf(int n) {
  if (n % 2 != 0) return Error(std::to_string(n) + " is odd");
  return n / 2;
}

Result<int> quarterOf(int n) {
  // TRY_ASSIGN names its hidden variable after the line, so two in one scope need separate lines.
  TRY_ASSIGN(const int half, halfOf(n));
  TRY_ASSIGN(const int quarter, halfOf(half));
  return quarter;
}

TEST(Result, TryPassesTheFirstErrorOn) {
  const Result<int> quarter = quarterOf(12);
  ASSERT_TRUE(quarter.ok());
  EXPECT_EQ(*quarter, 3);
  // 6 halves to 3, then halfOf(3) fails, and quarterOf returns that error unchanged.
  const Result<int> odd = quarterOf(6);
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error().message(), "3 is odd");
}

}  // namespace
}  // namespace base
