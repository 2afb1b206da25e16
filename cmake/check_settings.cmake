# drp_check_settings(DIRECTORY): every target built from source in DIRECTORY
# and below links all three of the project's settings, standard_settings,
# standard_warnings and hardening (the top of CMakeLists.txt), or says that
# it takes its own (the target property DRP_OWN_SETTINGS set to OFF); a
# target that lacks any of them fails the configure, naming what it lacks.
function(drp_check_settings directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(own ${target} DRP_OWN_SETTINGS)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR own STREQUAL "OFF")
      continue()
    endif()
    get_target_property(libraries ${target} LINK_LIBRARIES)
    set(lacking "")
    foreach(settings IN ITEMS standard_settings standard_warnings hardening)
      if(NOT settings IN_LIST libraries)
        list(APPEND lacking ${settings})
      endif()
    endforeach()
    if(lacking)
      list(JOIN lacking ", " lacking)
      message(FATAL_ERROR "${target} does not take the project's ${lacking}: link it PRIVATE to standard_settings "
                          "standard_warnings hardening (see the top of CMakeLists.txt), or set its DRP_OWN_SETTINGS "
                          "property to OFF")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    drp_check_settings(${subdirectory})
  endforeach()
endfunction()
