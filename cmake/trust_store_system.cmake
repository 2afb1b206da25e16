# The trust-store places the plugin tries: with DRP_TRUST_STORE_SYSTEM set,
# only the rows of platform/http/trust_store_places.def whose third column
# names that system ("macOS" on macOS, and in the libcxx build that runs
# the macOS code paths here); otherwise every row.
if(DRP_TRUST_STORE_SYSTEM)
  file(STRINGS ${CMAKE_SOURCE_DIR}/platform/http/trust_store_places.def _rows REGEX "^PLACE\\(")
  list(FILTER _rows INCLUDE REGEX "\"(.*, )?${DRP_TRUST_STORE_SYSTEM}(, .*)?\"\\)$")
  if(NOT _rows)
    message(FATAL_ERROR "DRP_TRUST_STORE_SYSTEM: no place of platform/http/trust_store_places.def "
                        "names '${DRP_TRUST_STORE_SYSTEM}'")
  endif()
  unset(_rows)
endif()
set_property(SOURCE ${CMAKE_SOURCE_DIR}/platform/http/trust_store-posix.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             DRP_TRUST_STORE_SYSTEM="${DRP_TRUST_STORE_SYSTEM}")
