# Cross-compiling for 64-bit Windows with Debian's mingw-w64, POSIX thread
# model (std::thread and friends work). The runtime (libgcc, libstdc++,
# winpthread) is linked statically, so the .exe needs only Windows' own DLLs.
#
#   cmake -B build-win64 -DCMAKE_TOOLCHAIN_FILE=deps/toolchain-win64.cmake
#
# Packages: gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
# mingw-w64-tools (deps/build.sh win64 installs them).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)

# Headers and libraries come from the mingw sysroot only, programs from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static makes the linker take libgcc, libstdc++ and libwinpthread from
# their static archives; Windows system libraries exist only as import
# libraries and stay DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Lets ctest run the .exe files under Wine where it is installed (Debian's
# wine64 package puts its loader in /usr/lib/wine, off PATH).
find_program(DRP_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(DRP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${DRP_WINE}")
endif()

unset(_mingw)
