# Install rules and the Debian package (CPack). The program is a folder of its own,
# lib/mirvest, the same folder the update bundle carries; bin/mirvest links to it, and the
# desktop entry, icons and documents go where the desktop looks for them. See host/README.md,
# "Packaging".

include(GNUInstallDirs)

set(MIRVEST_PROGRAM_DIR "lib/mirvest" CACHE INTERNAL "The program's folder under the install prefix")
set(MIRVEST_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/mirvest")
set(_packaging "${CMAKE_CURRENT_SOURCE_DIR}/packaging")
set(_generated_packaging "${CMAKE_CURRENT_BINARY_DIR}/packaging")

install(TARGETS mirvest RUNTIME DESTINATION "${MIRVEST_PROGRAM_DIR}" COMPONENT desktop)

# A relative link, so the package (or a staged install) works wherever it is unpacked.
file(MAKE_DIRECTORY "${_generated_packaging}")
file(CREATE_LINK "../${MIRVEST_PROGRAM_DIR}/mirvest" "${_generated_packaging}/mirvest" SYMBOLIC)
install(FILES "${_generated_packaging}/mirvest" DESTINATION "${CMAKE_INSTALL_BINDIR}"
        COMPONENT desktop)

# The entry's name is the program's desktop file name (the bundle id), so desktops match its
# windows to the entry; the scheme handler sits in the same entry.
configure_file("${_packaging}/mirvest.desktop.in" "${_generated_packaging}/${MIRVEST_BUNDLE_ID}.desktop"
               @ONLY)
install(FILES "${_generated_packaging}/${MIRVEST_BUNDLE_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications" COMPONENT desktop)

# The icons the interface ships; the 256-pixel one is the 128-pixel icon at double density.
foreach(_size 32 128 256)
  install(FILES "${PROJECT_SOURCE_DIR}/assets/public/icons/icon-${_size}.png"
          DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${_size}x${_size}/apps"
          RENAME "${MIRVEST_BUNDLE_ID}.png" COMPONENT desktop)
endforeach()

# Debian wants the change log compressed reproducibly (no name, no time stamp).
configure_file("${_packaging}/changelog.in" "${_generated_packaging}/changelog" @ONLY)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  execute_process(COMMAND "${GZIP_PROGRAM}" -9nkf "${_generated_packaging}/changelog")
  install(FILES "${_generated_packaging}/changelog.gz" DESTINATION "${MIRVEST_DOC_DIR}"
          COMPONENT desktop)
endif()
install(FILES "${_packaging}/copyright" DESTINATION "${MIRVEST_DOC_DIR}" COMPONENT desktop)
configure_file("${_packaging}/mirvest.1.in" "${_generated_packaging}/mirvest.1" @ONLY)
if(GZIP_PROGRAM)
  execute_process(COMMAND "${GZIP_PROGRAM}" -9nkf "${_generated_packaging}/mirvest.1")
  install(FILES "${_generated_packaging}/mirvest.1.gz"
          DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT desktop)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirvest)
set(CPACK_PACKAGE_VENDOR "Mirvest")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Mirvest developers <desktop@mirvest.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Mirvest chat service")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};desktop;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MIRVEST_WEB_ORIGIN}")
# The summary is the description's first line; these are the lines after it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Mirvest brings servers with text and voice channels, friends, direct and
group conversations, mentions, reactions, attachments, voice with noise
suppression and screen sharing to the desktop. It lives in the system
tray, opens mirvest: links and can start at login.")
# The libraries the program links come from dpkg-shlibdeps (Qt WebEngine's shlibs bring its
# process too); the rest is loaded at run time: the window system's platform plugins, the
# keyring library that QtKeychain opens on first use, and the colour emoji the interface shows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libsecret-1-0, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
