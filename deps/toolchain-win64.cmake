# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the settings
# shared with 32-bit Windows are in toolchain-mingw.cmake).
#
#   cmake -B build-win64 -DCMAKE_TOOLCHAIN_FILE=deps/toolchain-win64.cmake
#
# Packages: gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
# mingw-w64-tools (deps/build.sh win64 installs them).

set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_mingw x86_64-w64-mingw32)
set(_wine_loaders wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
unset(_mingw)
unset(_wine_loaders)
