# Defines deps::curl, the static libcurl built by deps/build.sh together with
# everything it needs, in link order.
#
#   set(DRP_DEPS_PREFIX "<last line printed by deps/build.sh TARGET>")
#   include(deps/curl.cmake)
#   target_link_libraries(prog PRIVATE deps::curl)
#
# On Linux the libraries are all static archives, so the program can be
# linked with -static; on Windows only system DLLs remain, on macOS only
# libSystem.

if(TARGET deps::curl)
  return()
endif()

set(_options "")
# The deps/build.sh target this build needs.
if(WIN32 AND CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(_target_hint "win32")
elseif(WIN32)
  set(_target_hint "win64")
elseif(APPLE)
  set(_target_hint "macos-${CMAKE_SYSTEM_PROCESSOR}")
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(_target_hint "linux-arm64")
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(_target_hint "linux-i686")
else()
  set(_target_hint "linux-x86_64")
endif()

if(NOT DRP_DEPS_PREFIX)
  message(FATAL_ERROR
    "DRP_DEPS_PREFIX is not set; use the path printed by "
    "deps/build.sh ${_target_hint}")
endif()
set(_p "${DRP_DEPS_PREFIX}")

if(NOT EXISTS "${_p}/.complete" OR NOT EXISTS "${_p}/BUILDINFO")
  message(FATAL_ERROR
    "${_p} is not a finished dependency build; run deps/build.sh ${_target_hint}")
endif()

# A prefix for the wrong platform links, if at all, into nonsense.
file(STRINGS "${_p}/BUILDINFO" _built_for REGEX "^target: ")
string(REGEX REPLACE "^target: *" "" _built_for "${_built_for}")
if(NOT _built_for STREQUAL _target_hint)
  message(FATAL_ERROR "${_p} was built for ${_built_for}, not for ${_target_hint}")
endif()

if(WIN32)
  # Schannel TLS and the Win32 threaded resolver: only system libraries.
  # Secur32 is loaded at run time by libcurl; bcrypt gives it random bytes.
  set(_archives psl z)
  set(_system ws2_32 crypt32 bcrypt advapi32)
  # The headers would otherwise declare the API as imported from a DLL.
  set(_defs CURL_STATICLIB)
  # deps/build.sh compiles them with the stack protector and fortified
  # calls, which mingw-w64 keeps in libssp.
  set(_options "-fstack-protector-strong")
elseif(APPLE)
  # OpenSSL and zlib built into the prefix; threads, sockets and the
  # resolver are libSystem's. The linker drops what the program never calls.
  set(_archives psl ssl crypto z)
  set(_system "")
  set(_defs "")
  set(_options "LINKER:-dead_strip")
else()
  # OpenSSL is built into the prefix (without dlopen); c-ares and zlib are
  # Debian's own static archives, symlinked into it. libcrypto needs pthread.
  set(_archives psl ssl crypto cares z)
  set(_system pthread)
  set(_defs "")
  # The libraries are compiled with -ffunction-sections -fdata-sections:
  # this drops what the program does not call (most of libcrypto).
  set(_options "LINKER:--gc-sections")
endif()

set(_libs "")
foreach(_a IN LISTS _archives)
  set(_f "${_p}/lib/lib${_a}.a")
  if(NOT EXISTS "${_f}")
    message(FATAL_ERROR
      "${_f} is missing; run deps/build.sh ${_target_hint} again")
  endif()
  list(APPEND _libs "${_f}")
endforeach()
list(APPEND _libs ${_system})

add_library(deps::curl STATIC IMPORTED)
set_target_properties(deps::curl PROPERTIES
  IMPORTED_LOCATION "${_p}/lib/libcurl.a"
  INTERFACE_INCLUDE_DIRECTORIES "${_p}/include"
  INTERFACE_COMPILE_DEFINITIONS "${_defs}"
  INTERFACE_LINK_LIBRARIES "${_libs}"
  INTERFACE_LINK_OPTIONS "${_options}")

unset(_a)
unset(_f)
unset(_p)
unset(_libs)
unset(_defs)
unset(_system)
unset(_options)
unset(_archives)
unset(_built_for)
unset(_target_hint)
