# Cross-compiling for 64-bit ARM Linux with Debian's cross compilers
# (glibc, libstdc++ and libgcc of the aarch64 sysroot); with DRP_STATIC the
# program is fully static, as on x86-64.
#
#   cmake -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=deps/toolchain-linux-arm64.cmake
#
# Packages: gcc-aarch64-linux-gnu g++-aarch64-linux-gnu libc6-dev-arm64-cross
# (deps/build.sh linux-arm64 installs them).

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${_triple}-gcc)
set(CMAKE_CXX_COMPILER ${_triple}-g++)

# Headers and libraries from the cross sysroot and Debian's arm64 multiarch
# directories only, programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets ctest run aarch64 programs under user-mode QEMU where it is installed.
find_program(DRP_QEMU_AARCH64 qemu-aarch64-static)
if(DRP_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${DRP_QEMU_AARCH64}")
endif()

unset(_triple)
