# What a Linux installation holds besides the programs, the desktop entry and
# the icons (app/CMakeLists.txt). debian/ makes the Debian packages of it
# (script/package --deb): there dh compresses the manual pages and adds the
# copyright and the changelog.

# The mark that tells the programs they are installed (platform::InstalledProgram).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/installed DESTINATION ${CMAKE_INSTALL_DATADIR}/trelvo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/trelvo-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME trelvo.xml)
# The manual pages and the metainfo name the version of project().
set(TRELVO_CONFIGURED ${CMAKE_BINARY_DIR}/packaging)
foreach(file man/trelvo.1 man/trelvo-cli.1 man/zh_CN/trelvo.1 man/zh_CN/trelvo-cli.1 trelvo.metainfo.xml)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${file}.in ${TRELVO_CONFIGURED}/${file} @ONLY)
endforeach()
install(FILES ${TRELVO_CONFIGURED}/trelvo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME com.example.trelvo.metainfo.xml)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/trelvo-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME trelvo-cli)
# English, and Chinese where man finds a translation (LANG=zh_CN.UTF-8).
install(FILES ${TRELVO_CONFIGURED}/man/trelvo.1 ${TRELVO_CONFIGURED}/man/trelvo-cli.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TRELVO_CONFIGURED}/man/zh_CN/trelvo.1 ${TRELVO_CONFIGURED}/man/zh_CN/trelvo-cli.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
