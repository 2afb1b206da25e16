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

Result<int> Half(int n) {
  if (n % 2 != 0) return Error(std::to_string(n) + " is odd");
  return n / 2;
}

Result<int> Quarter(int n) {
  TRY_ASSIGN(const int half, Half(n));
  TRY_ASSIGN(const int quarter, Half(half));
  return quarter;
}

TEST(Result, TryPassesTheFirstErrorOn) {
  const Result<int> quarter = Quarter(12);
  ASSERT_TRUE(quarter.ok());
  EXPECT_EQ(*quarter, 3);
  const Result<int> odd = Quarter(6);
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error().message(), "3 is odd");
}

}  // namespace
}  // namespace base
