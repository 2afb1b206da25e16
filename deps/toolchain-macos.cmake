# Cross-compiling for macOS 11 or later with Zig's clang (deps/zig.sh), one
# architecture per build: DRP_MACOS_ARCH is x86_64 or arm64. The slices are
# joined into one universal file afterwards (llvm-lipo-14, see
# release-tools/build-release.sh). Zig links against the libSystem stubs it
# bundles, and signs arm64 output ad hoc, as Apple silicon requires.
#
#   cmake -B build-macos-arm64 -DDRP_MACOS_ARCH=arm64 \
#         -DCMAKE_TOOLCHAIN_FILE=deps/toolchain-macos.cmake
#
# Packages: npm (to fetch Zig) and llvm-14 (deps/build.sh macos-* installs them).

set(DRP_MACOS_ARCH "" CACHE STRING "macOS architecture: x86_64 or arm64")
# CMake's compiler checks read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DRP_MACOS_ARCH)
if(DRP_MACOS_ARCH STREQUAL "x86_64")
  set(_zig_arch x86_64)
elseif(DRP_MACOS_ARCH STREQUAL "arm64")
  set(_zig_arch aarch64)
else()
  message(FATAL_ERROR "DRP_MACOS_ARCH must be x86_64 or arm64, not '${DRP_MACOS_ARCH}'")
endif()

execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/zig.sh
                OUTPUT_VARIABLE _zig OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _zig_result)
if(NOT _zig_result EQUAL 0)
  message(FATAL_ERROR "deps/zig.sh failed (${_zig_result})")
endif()

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${DRP_MACOS_ARCH})
set(CMAKE_C_COMPILER ${_zig}/${_zig_arch}-macos-cc)
set(CMAKE_CXX_COMPILER ${_zig}/${_zig_arch}-macos-c++)
set(CMAKE_AR /usr/bin/llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/llvm-ranlib-14 CACHE FILEPATH "")

# libc++'s headers are Zig's: their paths, which the bounds checks' messages
# carry, name Zig's directory in the deps cache, not the same on every
# machine.
set(CMAKE_C_FLAGS_INIT "-ffile-prefix-map=${_zig}/=zig/")
set(CMAKE_CXX_FLAGS_INIT "-ffile-prefix-map=${_zig}/=zig/")

# Stripped at the link (the arm64 signature covers the file as written, so
# it cannot be stripped afterwards); Zig builds libc++ to match.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-s")

# Nothing of the build machine's: Zig brings the macOS headers.
set(CMAKE_FIND_ROOT_PATH ${_zig}/lib/libc)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

unset(_zig)
unset(_zig_arch)
unset(_zig_result)
