# The release configuration: -DMIRVEST_RELEASE=ON. A release build is optimised (Release), has no
# test hooks (the environment cannot swap the update key or endpoint, the save dialog or drive
# the tray), and is refused at configure time unless it names what a shipped program needs: the
# updater's public key and the secure origins of the service.
#
# Included from the top-level CMakeLists.txt after the origins are defined and before the host's
# own settings, so that the values it forces win over the host's defaults.

# Sets <out> to the reasons (one per line) why the current settings cannot make a release; empty
# when they can.
function(mirvest_release_problems out)
  set(_problems "")
  # The Base64 text of the two-line minisign public-key file; the host parses it at run time.
  string(LENGTH "${MIRVEST_UPDATER_PUBLIC_KEY}" _key_length)
  math(EXPR _key_rest "${_key_length} % 4")
  if(NOT MIRVEST_UPDATER_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=?=?$" OR NOT _key_rest EQUAL 0)
    string(APPEND _problems
           "  MIRVEST_UPDATER_PUBLIC_KEY: the Base64 text of the minisign public-key file that "
           "signs updates\n")
  endif()
  # The session's tokens travel to these origins: plain http, or a loopback development
  # default, is not a release.
  foreach(_name IN ITEMS MIRVEST_WEB_ORIGIN MIRVEST_API_ORIGIN)
    if(NOT "${${_name}}" MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?$"
       OR "${${_name}}" MATCHES "^https://(localhost|127\\.[0-9.]+)(:[0-9]+)?$")
      string(APPEND _problems
             "  ${_name}: an https origin of the service (scheme, host and optional port, no path), "
             "not \"${${_name}}\"\n")
    endif()
  endforeach()
  set(${out} "${_problems}" PARENT_SCOPE)
endfunction()

option(MIRVEST_RELEASE "Configure a release build: Release type, no test hooks, required settings"
       OFF)
if(MIRVEST_RELEASE)
  mirvest_release_problems(_mirvest_release_problems)
  if(_mirvest_release_problems)
    message(FATAL_ERROR "A release build (MIRVEST_RELEASE=ON) needs:\n${_mirvest_release_problems}")
  endif()
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
  set(MIRVEST_TEST_HOOKS OFF CACHE BOOL "Build the host's test hooks" FORCE)
  if(MIRVEST_UI_DIST_DIR)
    # The interface's origins are fixed when it is built; one built elsewhere may point at the
    # development service.
    message(WARNING "MIRVEST_UI_DIST_DIR: the interface in ${MIRVEST_UI_DIST_DIR} must have been "
                    "built with these origins (VITE_API_ORIGIN, VITE_WEB_ORIGIN)")
  endif()
  message(STATUS "Release build: test hooks off, updates from ${MIRVEST_WEB_ORIGIN}")
endif()
