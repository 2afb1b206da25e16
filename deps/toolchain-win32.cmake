# Cross-compiling for 32-bit Windows (x86) with Debian's mingw-w64 (the
# settings shared with 64-bit Windows are in toolchain-mingw.cmake). The
# .exe runs on 32-bit Windows and, through WoW64, on 64-bit Windows.
#
#   cmake -B build-win32 -DCMAKE_TOOLCHAIN_FILE=deps/toolchain-win32.cmake
#
# Packages: gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
# mingw-w64-tools (deps/build.sh win32 installs them).

set(CMAKE_SYSTEM_PROCESSOR i686)
set(_mingw i686-w64-mingw32)
# The 32-bit loader, from Debian's wine32 (i386) package.
set(_wine_loaders wine)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
unset(_mingw)
unset(_wine_loaders)
