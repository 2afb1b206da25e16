# drp_check_library_hardening(PREFIX): the static libraries in PREFIX were
# compiled with the hardening flags of the program's own code (the hardening
# target of CMakeLists.txt), none more, none fewer: deps/build.sh sets their
# flags apart and records them in PREFIX/BUILDINFO ("cflags:"), and a change
# to one side fails the configure until the other follows.
function(drp_check_library_hardening prefix)
  # The libraries' flags that are no hardening, and -Wa,--noexecstack, which
  # the program has from its link (-z noexecstack).
  set(not_compared -O2 -ffunction-sections -fdata-sections -Wa,--noexecstack)
  file(STRINGS "${prefix}/BUILDINFO" line REGEX "^cflags:")
  string(REGEX REPLACE "^cflags: *" "" line "${line}")
  separate_arguments(built UNIX_COMMAND "${line}")
  list(REMOVE_ITEM built ${not_compared})
  get_target_property(options hardening INTERFACE_COMPILE_OPTIONS)
  set(program "")
  foreach(option IN LISTS options)
    # A flag of some configurations only, such as $<$<NOT:$<CONFIG:Debug>>:FLAG>, counts.
    string(REGEX REPLACE "^\\$<.*:([^:>]*)>$" "\\1" option "${option}")
    list(APPEND program ${option})
  endforeach()
  set(differences "")
  foreach(flag IN LISTS built)
    if(NOT flag IN_LIST program)
      list(APPEND differences "${flag} in the libraries only")
    endif()
  endforeach()
  foreach(flag IN LISTS program)
    if(NOT flag IN_LIST built)
      list(APPEND differences "${flag} in the program only")
    endif()
  endforeach()
  if(differences)
    list(JOIN differences ", " differences)
    message(FATAL_ERROR "The static libraries in ${prefix} are not hardened as the program is: ${differences}. "
                        "Make deps/build.sh's flags and the hardening target of CMakeLists.txt agree, then run "
                        "deps/build.sh again.")
  endif()
endfunction()
