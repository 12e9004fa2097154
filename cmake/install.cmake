# What `cmake --install` puts where: the executable, its manual page, the
# desktop entry, the AppStream metainfo, the README and the licence.
#
# TIPUR_INSTALL_BINDIR chooses the executable's folder under the prefix:
# bin by default, games for Debian's /usr/games (tools/package sets it).
set(TIPUR_INSTALL_BINDIR "${CMAKE_INSTALL_BINDIR}"
    CACHE STRING "Folder of the installed executable, relative to the prefix (Debian: games)")

# `cmake --install --strip` always strips. Release and MinSizeRel carry no
# debugging information, so their installs are stripped without being asked;
# RelWithDebInfo and Debug keep theirs unless --strip is given.
install(CODE [[
  if(NOT CMAKE_INSTALL_DO_STRIP AND CMAKE_INSTALL_CONFIG_NAME MATCHES "^(Release|MinSizeRel)$")
    set(CMAKE_INSTALL_DO_STRIP TRUE)
  endif()
]])
install(TARGETS tipur RUNTIME DESTINATION ${TIPUR_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/data/tipur.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/data/io.github.tipur.tipur.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/io.github.tipur.tipur.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/io.github.tipur.tipur.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
