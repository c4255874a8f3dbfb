# What a Linux installation holds besides the programs, the desktop entry and
# the icons (app/CMakeLists.txt), and the Debian package of it: cpack -G DEB
# (script/package).

# The mark that tells the programs they are installed (platform::InstalledProgram).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/installed DESTINATION ${CMAKE_INSTALL_DATADIR}/trelvo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/trelvo-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME trelvo.xml)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/trelvo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME com.example.trelvo.metainfo.xml)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/trelvo-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME trelvo-cli)

# Manual pages and the changelog compressed as Debian ships them: gzip -9,
# without a name or time stamp (the package comes out the same each time).
set(TRELVO_GZIPPED ${CMAKE_BINARY_DIR}/gzipped)
set(TRELVO_GZIP_OUTPUTS)
foreach(source man/trelvo.1 man/trelvo-cli.1 debian/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${TRELVO_GZIPPED}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TRELVO_GZIPPED}
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/${source} > ${TRELVO_GZIPPED}/${name}.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${source}
    VERBATIM)
  list(APPEND TRELVO_GZIP_OUTPUTS ${TRELVO_GZIPPED}/${name}.gz)
endforeach()
add_custom_target(trelvo-gzipped ALL DEPENDS ${TRELVO_GZIP_OUTPUTS})
install(FILES ${TRELVO_GZIPPED}/trelvo.1.gz ${TRELVO_GZIPPED}/trelvo-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/trelvo)
install(FILES ${TRELVO_GZIPPED}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/trelvo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trelvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Trelvo")
# The same name and address as the batch files' greeting (core/batch_file.h).
set(CPACK_PACKAGE_CONTACT "Trelvo Developers <trelvo@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split files into numbered pieces and join them again")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Trelvo cuts a file into numbered pieces (name.001, name.002, ...) and joins\n\
pieces, or any list of files, back into one file, exact to the byte. It can\n\
spread pieces over removable disks and verify a join against a CRC-32\n\
checksum file. The window (trelvo) speaks Simplified Chinese; trelvo-cli\n\
does the same from a terminal or a script.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link (Qt, ISA-L, libstdc++) found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds the display through its platform plugins, a package of their own.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The Chinese texts need a font that has them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-arphic-uming | fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
