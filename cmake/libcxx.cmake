# The whole build on clang's libc++ rather than the compiler's default
# standard library, as the macOS file is built: every target, GoogleTest's
# too (test/CMakeLists.txt builds it from source to match), so the flag is
# global. Packages: clang and libc++-dev, libc++abi-dev.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "DRP_LIBCXX needs clang (CMAKE_CXX_COMPILER=clang++-14), not ${CMAKE_CXX_COMPILER_ID}")
endif()
add_compile_options(-stdlib=libc++)
add_link_options(-stdlib=libc++)

# A build that says libc++ and is not on it would test nothing new.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -stdlib=libc++)
set(CMAKE_REQUIRED_LINK_OPTIONS -stdlib=libc++)
check_cxx_source_compiles([[
#include <string>
#ifndef _LIBCPP_VERSION
#error not libc++
#endif
int main() { return static_cast<int>(std::string("libc++").size()) - 6; }
]] DRP_HAVE_LIBCXX)
if(NOT DRP_HAVE_LIBCXX)
  message(FATAL_ERROR "libc++ does not build and link here: install libc++-dev and libc++abi-dev "
                      "(scripts/install-packages.sh test)")
endif()

# The bounds checks of standard_settings: libc++ 15 and later read
# _LIBCPP_ENABLE_ASSERTIONS=1, as the macOS file's libc++ 16 does. libc++ 14
# (Debian 12's) ignores that name; it has the same checks as the first level
# of its debug mode, _LIBCPP_DEBUG=0, a name libc++ 16 refuses. Every target
# takes it, GoogleTest too, so that no inline function is built both ways.
check_cxx_source_compiles([[
#include <version>
#if _LIBCPP_VERSION >= 15000
#error _LIBCPP_ENABLE_ASSERTIONS is read
#endif
int main() { return 0; }
]] DRP_LIBCXX_BEFORE_15)
if(DRP_LIBCXX_BEFORE_15)
  add_compile_definitions(_LIBCPP_DEBUG=0)
endif()
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
