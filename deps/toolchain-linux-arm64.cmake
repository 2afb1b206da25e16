# Cross-compiling for 64-bit ARM Linux with Debian's cross compilers
# (libstdc++ and libgcc of the aarch64 cross toolchain, glibc of Debian's
# arm64 multiarch package); with DRP_STATIC the program is fully static, as
# on x86-64.
#
#   cmake -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=deps/toolchain-linux-arm64.cmake
#
# Packages: gcc-aarch64-linux-gnu g++-aarch64-linux-gnu libc6-dev-arm64-cross
# (deps/build.sh linux-arm64 installs them) and libc6-dev:arm64.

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

# The C library linked in is Debian's arm64 multiarch glibc (libc6-dev:arm64),
# which gets Debian's security updates as the x86-64 one does; the cross
# toolchain's own copy (libc6-dev-arm64-cross) is rebuilt only now and then,
# and a static program keeps the fixes of the copy it was linked with. -B
# puts that directory's start files and libraries before the cross
# sysroot's. The headers stay the cross toolchain's: the same glibc ABI.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-B/usr/lib/${_triple}/")

# Lets ctest run aarch64 programs under user-mode QEMU where it is installed.
find_program(DRP_QEMU_AARCH64 qemu-aarch64-static)
if(DRP_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${DRP_QEMU_AARCH64}")
endif()

unset(_triple)
