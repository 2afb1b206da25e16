// The standard library's bounds checks are on in every build that is
// tested and shipped (standard_settings in CMakeLists.txt): libstdc++ and
// libc++ each read a macro of their own, and a library that stopped
// reading its macro would leave an index out of range reading memory
// quietly. Each index below is one past the end, inside memory the
// program owns, so only the check can stop it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

template <typename Container>
int readPastTheEnd(const Container& container) {
  return static_cast<int>(container[container.size()]);
}

TEST(BoundsChecksDeathTest, AnIndexPastTheEndStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<int> numbers(4, 1);
  const std::string text = "text";
  const std::string_view view = std::string_view(text).substr(0, 2);
  const std::array<char, 4> bytes = {'a', 'b', 'c', 'd'};
  EXPECT_DEATH(readPastTheEnd(numbers), "") << "std::vector";
  EXPECT_DEATH(readPastTheEnd(view), "") << "std::string_view";
  EXPECT_DEATH(readPastTheEnd(std::string_view(bytes.data(), 3)), "") << "std::string_view of an array";
  EXPECT_EQ(readPastTheEnd(text), 0) << "std::string's terminating NUL is an element";
}

}  // namespace
