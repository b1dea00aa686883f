# What `cmake --install` puts where, and the two Debian packages CPack makes of it (scripts/package):
# "grainfall" (the game, its reminder helper, content, desktop entry, icons and AppStream metadata)
# and "grainfall-server" (the score service with a systemd unit that the install does not start).
include(GNUInstallDirs)

set(GRAINFALL_VERSION 1.0.0)
set(GRAINFALL_APP_ID io.grainfall.Grainfall)
set(GRAINFALL_INSTALL_CONTENT ${CMAKE_INSTALL_DATADIR}/grainfall/content)

# The installed game finds its content from where its program is, so a package unpacked under
# any prefix works; the configured prefix is the fallback. Only the file that looks for it needs
# the paths, so a new prefix rebuilds one file.
file(RELATIVE_PATH content_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${GRAINFALL_INSTALL_CONTENT})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/game/content/ContentFiles.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  GRAINFALL_INSTALLED_CONTENT_FROM_BIN="${content_from_bin}"
  GRAINFALL_INSTALLED_CONTENT_DIR="${CMAKE_INSTALL_PREFIX}/${GRAINFALL_INSTALL_CONTENT}"
  GRAINFALL_BUILD_DIR="${CMAKE_BINARY_DIR}")

# The icon, drawn by our own program at build time in the sizes the desktop's icon theme takes.
add_executable(grainfall_draw_icon ${CMAKE_SOURCE_DIR}/tools/icon/draw_icon.cpp $<TARGET_OBJECTS:grainfall_png>)
target_include_directories(grainfall_draw_icon PRIVATE ${CMAKE_SOURCE_DIR})
set(GRAINFALL_ICON_SIZES 16 24 32 48 64 128 256 512)
set(icon_files)
set(icon_commands)
foreach(size ${GRAINFALL_ICON_SIZES})
  set(png ${CMAKE_BINARY_DIR}/icons/${size}/${GRAINFALL_APP_ID}.png)
  list(APPEND icon_files ${png})
  list(APPEND icon_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}
    COMMAND grainfall_draw_icon ${size} ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()
add_custom_command(OUTPUT ${icon_files} ${icon_commands} DEPENDS grainfall_draw_icon COMMENT "Drawing the icons")
add_custom_target(grainfall_icons ALL DEPENDS ${icon_files})

configure_file(${CMAKE_CURRENT_LIST_DIR}/grainfall.desktop.in ${CMAKE_BINARY_DIR}/packaging/${GRAINFALL_APP_ID}.desktop @ONLY)
string(TIMESTAMP GRAINFALL_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/grainfall.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/${GRAINFALL_APP_ID}.metainfo.xml @ONLY)

install(TARGETS grainfall grainfall-reminders RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/content/ DESTINATION ${GRAINFALL_INSTALL_CONTENT} COMPONENT game)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${GRAINFALL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT game)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${GRAINFALL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  COMPONENT game)

install(TARGETS grainfall-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
# The unit names the program by the prefix it is installed under (CPack installs under /usr), so it
# is written at install time. Units go under lib/systemd/system of the prefix (/usr/lib/... on
# Debian 12).
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/grainfall-server.service.in\"
    \"${CMAKE_BINARY_DIR}/packaging/unit/grainfall-server.service\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/packaging/unit/grainfall-server.service\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")" COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/server/README.md ${CMAKE_SOURCE_DIR}/server/config.example.json
  DESTINATION ${CMAKE_INSTALL_DOCDIR}-server COMPONENT server)

# The Debian packages: `scripts/package` runs CPack on a built tree.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME grainfall)
set(CPACK_PACKAGE_VERSION ${GRAINFALL_VERSION})
set(CPACK_PACKAGE_VENDOR "The Grainfall developers")
set(CPACK_PACKAGE_CONTACT "The Grainfall developers <grainfall@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, as dpkg-shlibdeps finds them; the rest are read at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME grainfall)
# SDL opens EGL and OpenGL (ES) itself, the game opens libcurl at its first https request; the fonts are
# read by path.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core, libegl1, libgles2 | libgl1, libcurl4")
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "libegl-mesa0, libgl1-mesa-dri")
set(CPACK_DEBIAN_GAME_DESCRIPTION "block-placement puzzle game
 Drag pieces onto a 9 by 9 board; full rows, columns and 3 by 3 squares clear
 in chains. Three modes, four power-ups, nine themes, a tutorial and an online
 leaderboard.")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME grainfall-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "score service of the Grainfall game
 Accounts, sign-in and the leaderboard's scores over HTTP, on SQLite or
 PostgreSQL. Ships a systemd unit, grainfall-server.service, that is not
 started by the install.")
include(CPack)
