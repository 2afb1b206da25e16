# Fails the configuration unless the libcurl this build links resolves
# names with its threaded getaddrinfo resolver (AsynchDNS without c-ares),
# as the macOS file's does: Debian's libcurl4-openssl-dev is built so, the
# Linux release's static libcurl on c-ares instead.
# An alias does not reach try_run's project: the target it names does.
get_target_property(_curl curl_library ALIASED_TARGET)
try_run(_resolver_ran _resolver_built
        SOURCE_FROM_CONTENT resolver.cpp [[
#include <curl/curl.h>
#include <cstdio>
int main() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  const bool asynchronous = (info->features & CURL_VERSION_ASYNCHDNS) != 0;
  const bool ares = info->age >= CURLVERSION_SECOND && info->ares != nullptr;
  std::printf("%s %s", info->version, ares ? "c-ares" : asynchronous ? "threaded" : "synchronous");
  return 0;
}
]]
        LINK_LIBRARIES ${_curl}
        COMPILE_OUTPUT_VARIABLE _resolver_compiled
        RUN_OUTPUT_VARIABLE _resolver)
if(NOT _resolver_built OR NOT _resolver_ran EQUAL 0)
  message(FATAL_ERROR "Cannot ask libcurl for its resolver:\n${_resolver_compiled}")
endif()
string(REGEX REPLACE "^[^ ]* " "" _kind "${_resolver}")
if(NOT _kind STREQUAL "threaded")
  message(FATAL_ERROR "libcurl ${_resolver}: DRP_THREADED_RESOLVER needs one on the threaded resolver")
endif()
message(STATUS "libcurl ${_resolver} resolver")
unset(_resolver_ran)
unset(_resolver_built)
unset(_resolver_compiled)
unset(_resolver)
unset(_kind)
unset(_curl)
