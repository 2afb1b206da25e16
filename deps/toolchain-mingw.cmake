# What the Windows toolchain files (toolchain-win64.cmake,
# toolchain-win32.cmake) share: Debian's mingw-w64 cross compilers in the
# POSIX thread model (std::thread and friends work), with the runtime
# (libgcc, libstdc++, winpthread) linked statically, so the .exe needs only
# Windows' own DLLs. The including file sets CMAKE_SYSTEM_PROCESSOR,
# _mingw (the compilers' target triplet) and _wine_loaders (the Wine loaders
# that can run its .exe files, the preferred first).

set(CMAKE_SYSTEM_NAME Windows)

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
# wine64 and wine32 packages put their loaders in /usr/lib/wine, off PATH).
find_program(DRP_WINE NAMES ${_wine_loaders} PATHS /usr/lib/wine)
if(DRP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${DRP_WINE}")
endif()
