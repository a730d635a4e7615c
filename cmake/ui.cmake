# The interface build (Vite) as part of the CMake build. Its output folder is what the host
# embeds; the target mirvest_ui is rebuilt whenever a source of the interface changes.
if(MIRVEST_UI_DIST_DIR)
  add_custom_target(mirvest_ui)
  set(MIRVEST_UI_OUTPUT_DIR "${MIRVEST_UI_DIST_DIR}")
  set(MIRVEST_UI_STAMP "")
else()
  find_program(NPM_EXECUTABLE npm REQUIRED)
  set(MIRVEST_UI_OUTPUT_DIR "${CMAKE_BINARY_DIR}/ui/dist")
  set(MIRVEST_UI_STAMP "${CMAKE_BINARY_DIR}/ui/build.stamp")
  file(GLOB_RECURSE _ui_sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/ui/*.ts" "${PROJECT_SOURCE_DIR}/ui/*.tsx" "${PROJECT_SOURCE_DIR}/ui/*.css"
       "${PROJECT_SOURCE_DIR}/assets/*")
  list(FILTER _ui_sources EXCLUDE REGEX "\\.test\\.tsx?$")
  add_custom_command(
    OUTPUT "${MIRVEST_UI_STAMP}"
    COMMAND ${CMAKE_COMMAND} -E env
            "MIRVEST_UI_OUT_DIR=${MIRVEST_UI_OUTPUT_DIR}"
            "VITE_API_ORIGIN=${MIRVEST_API_ORIGIN}"
            "VITE_WEB_ORIGIN=${MIRVEST_WEB_ORIGIN}"
            ${NPM_EXECUTABLE} run --silent build
    COMMAND ${CMAKE_COMMAND} -E touch "${MIRVEST_UI_STAMP}"
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    DEPENDS ${_ui_sources} "${PROJECT_SOURCE_DIR}/vite.config.ts" "${PROJECT_SOURCE_DIR}/package-lock.json"
            "${PROJECT_SOURCE_DIR}/tsconfig.json"
    COMMENT "Building the interface"
    VERBATIM)
  add_custom_target(mirvest_ui DEPENDS "${MIRVEST_UI_STAMP}")
endif()
