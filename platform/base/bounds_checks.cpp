// The standard library's bounds checks (standard_settings in
// CMakeLists.txt) are on wherever the program is built, the macOS file's
// cross build included, where no test runs. libc++ checks an index in a
// constant expression only when its checks are on, so reading one past the
// end of a string_view is a constant exactly when they are off. (libstdc++
// checks it there always; bounds_checks_test.cpp shows its checks on
// where the tests run.)
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace base {
namespace {

template <std::size_t kIndex>
concept ReadAsConstant = requires {
  typename std::integral_constant<char, std::string_view("ab")[kIndex]>;
};

static_assert(ReadAsConstant<1>);
static_assert(!ReadAsConstant<2>, "the standard library's bounds checks are off: see standard_settings");

}  // namespace
}  // namespace base
