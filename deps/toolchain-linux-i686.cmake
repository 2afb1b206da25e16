# Cross-compiling for 32-bit x86 Linux with Debian's i686 cross compilers
# (libstdc++ and libgcc of the i686 cross toolchain, glibc of Debian's i386
# multiarch package); with DRP_STATIC the program is fully static, as on
# x86-64. x86-64 kernels run the result as it is.
#
#   cmake -B build-i686 -DCMAKE_TOOLCHAIN_FILE=deps/toolchain-linux-i686.cmake
#
# Packages: gcc-i686-linux-gnu g++-i686-linux-gnu libc6-dev-i386-cross
# libc6-dev:i386 (deps/build.sh linux-i686 installs them).

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(_triple i686-linux-gnu)
# Debian's multiarch name for the architecture.
set(_multiarch i386-linux-gnu)
set(CMAKE_C_COMPILER ${_triple}-gcc)
set(CMAKE_CXX_COMPILER ${_triple}-g++)

# Headers and libraries from the cross sysroot and Debian's i386 multiarch
# directories only, programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# 64-bit file offsets: without them opening a file of 2 GiB or more (a
# CF_TRACE file that has grown over the years) fails with EOVERFLOW.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")

# The C library linked in is Debian's i386 multiarch glibc (libc6-dev:i386),
# built from the same source upload as the x86-64 one and so updated with
# it; the cross toolchain's own copy (libc6-dev-i386-cross) is rebuilt only
# now and then, and a static program keeps the fixes of the copy it was
# linked with. -B puts that directory's start files and libraries before
# the cross sysroot's. The headers stay the cross toolchain's: the same
# glibc ABI.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-B/usr/lib/${_multiarch}/")

unset(_triple)
unset(_multiarch)
