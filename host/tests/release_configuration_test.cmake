# Configures the whole project as a release (-DMIRVEST_RELEASE=ON) in scratch folders, once per
# case of a table, and checks what the configuration made of the settings: refused without the
# updater key or with an origin a release cannot use; otherwise a Release build in which no
# source is compiled with the test hooks, even when they were asked for.
#
# cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch> -DGENERATOR=<generator> -DUI_DIST=<folder>
#       -P release_configuration_test.cmake

foreach(_var IN ITEMS SOURCE_DIR WORK_DIR GENERATOR UI_DIST)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "${_var} is not set")
  endif()
endforeach()

# Base64 of a two-line minisign public-key file (a throwaway key; the configuration checks only
# the shape).
set(KEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNDI4QUMxQkJEOUExNjNERgpSV1RmWTZIWnU4R0tRa2gya042MG5NVmxTY25LNEtMVWJsUDRRSGg3TGVueDJzTGpVVXdHNDlFdAo=")
set(GOOD -DMIRVEST_UPDATER_PUBLIC_KEY=${KEY} -DMIRVEST_WEB_ORIGIN=https://mirvest.example
         -DMIRVEST_API_ORIGIN=https://api.mirvest.example:8443)

set(failures "")
macro(fail text)
  string(APPEND failures "  ${case}: ${text}\n")
endmacro()

# configure(<folder> <settings>...): runs the configuration in <folder> (its earlier settings of
# this project dropped, the compiler's detection kept); sets `ok` and `log`.
macro(configure dir)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${dir}" -G "${GENERATOR}" "-UMIRVEST_*"
            -DMIRVEST_RELEASE=ON -DMIRVEST_UI_DIST_DIR=${UI_DIST} ${ARGN}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  set(log "${_out}${_err}")
  if(_rc EQUAL 0)
    set(ok TRUE)
  else()
    set(ok FALSE)
  endif()
endmacro()

# Accepted: hooks asked for explicitly are still off, and the build type is Release.
set(case accepted)
set(dir "${WORK_DIR}/release")
file(REMOVE_RECURSE "${dir}")
configure("${dir}" ${GOOD} -DMIRVEST_TEST_HOOKS=ON -DCMAKE_BUILD_TYPE=Debug)
if(NOT ok)
  fail("refused good settings:\n${log}")
else()
  file(READ "${dir}/CMakeCache.txt" cache)
  if(NOT cache MATCHES "\nMIRVEST_TEST_HOOKS:BOOL=OFF\n")
    fail("MIRVEST_TEST_HOOKS is not OFF in the cache")
  endif()
  if(NOT cache MATCHES "\nCMAKE_BUILD_TYPE:STRING=Release\n")
    fail("the build type is not Release")
  endif()
  file(READ "${dir}/compile_commands.json" commands)
  if(commands MATCHES "MIRVEST_TEST_HOOKS")
    fail("a source is compiled with MIRVEST_TEST_HOOKS")
  endif()
  if(NOT commands MATCHES "test_hooks\\.cpp")
    fail("the hooks' source is not compiled at all (the check above proves nothing)")
  endif()
  file(READ "${dir}/host/generated/app/build_config.h" config)
  foreach(_expected IN ITEMS "kWebOrigin[] = \"https://mirvest.example\""
                             "kApiOrigin[] = \"https://api.mirvest.example:8443\""
                             "kUpdaterPublicKey[] = \"${KEY}\"")
    string(FIND "${config}" "${_expected}" _at)
    if(_at EQUAL -1)
      fail("build_config.h lacks ${_expected}")
    endif()
  endforeach()
endif()

# Refused settings: the configuration fails and names the setting to fix. They reuse the folder
# of the accepted case (a fresh one costs a compiler detection each).
# Each row: case|the setting the refusal must name|the settings given.
set(_origins "-DMIRVEST_WEB_ORIGIN=https://mirvest.example|-DMIRVEST_API_ORIGIN=https://mirvest.example")
set(refused
    "no-key|MIRVEST_UPDATER_PUBLIC_KEY|${_origins}"
    "key-not-base64|MIRVEST_UPDATER_PUBLIC_KEY|-DMIRVEST_UPDATER_PUBLIC_KEY=not base64!|${_origins}"
    "development-origins|MIRVEST_WEB_ORIGIN|-DMIRVEST_UPDATER_PUBLIC_KEY=${KEY}"
    "plain-http-web|MIRVEST_WEB_ORIGIN|-DMIRVEST_UPDATER_PUBLIC_KEY=${KEY}|-DMIRVEST_WEB_ORIGIN=http://mirvest.example|-DMIRVEST_API_ORIGIN=https://mirvest.example"
    "loopback-api|MIRVEST_API_ORIGIN|-DMIRVEST_UPDATER_PUBLIC_KEY=${KEY}|-DMIRVEST_WEB_ORIGIN=https://mirvest.example|-DMIRVEST_API_ORIGIN=https://127.0.0.1:8787"
    "origin-with-path|MIRVEST_WEB_ORIGIN|-DMIRVEST_UPDATER_PUBLIC_KEY=${KEY}|-DMIRVEST_WEB_ORIGIN=https://mirvest.example/app|-DMIRVEST_API_ORIGIN=https://mirvest.example")
foreach(_row IN LISTS refused)
  string(REPLACE "|" ";" _fields "${_row}")
  list(GET _fields 0 case)
  list(GET _fields 1 named)
  list(SUBLIST _fields 2 -1 settings)
  configure("${dir}" ${settings})
  if(ok)
    fail("configured although it must be refused")
  elseif(NOT log MATCHES "${named}")
    fail("refused without naming ${named}:\n${log}")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  message(FATAL_ERROR "release configuration:\n${failures}")
endif()
message(STATUS "release configuration: 7 cases passed")
