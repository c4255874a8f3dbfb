# The Debian package of the Linux build: cpack -G DEB (script/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trelvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Trelvo")
set(CPACK_PACKAGE_CONTACT "trelvo@example.com")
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
