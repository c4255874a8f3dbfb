# The Windows programs as they ship, laid out in the build folder: the
# window's smoke test runs them from there and script/package zips them.
set(TRELVO_BUNDLE_NAME trelvo-${PROJECT_VERSION}-windows-x86_64)
set(TRELVO_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundle/${TRELVO_BUNDLE_NAME})
find_program(TRELVO_OBJDUMP ${TRELVO_MINGW}-objdump REQUIRED)
# The Qt for MinGW is built from the qt6-base source package of the version
# of Debian's Qt host tools (script/build-windows-qt checks that).
execute_process(COMMAND dpkg-query -W -f=\${Version} qt6-base-dev-tools
                OUTPUT_VARIABLE TRELVO_QT_SOURCE_VERSION COMMAND_ERROR_IS_FATAL ANY)
add_custom_command(
  OUTPUT ${TRELVO_BUNDLE_DIR}.stamp
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/windows_bundle.sh ${TRELVO_BUNDLE_DIR} ${TRELVO_QT_WIN_DIR}
          ${TRELVO_QT_SOURCE_VERSION} ${TRELVO_OBJDUMP} ${CMAKE_CXX_COMPILER} $<TARGET_FILE:trelvo> $<TARGET_FILE:trelvo-cli>
  COMMAND ${CMAKE_COMMAND} -E touch ${TRELVO_BUNDLE_DIR}.stamp
  DEPENDS trelvo trelvo-cli ${CMAKE_CURRENT_LIST_DIR}/windows_bundle.sh
          ${CMAKE_CURRENT_LIST_DIR}/windows-qt-source.txt.in ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Laying out ${TRELVO_BUNDLE_NAME}")
add_custom_target(trelvo-bundle ALL DEPENDS ${TRELVO_BUNDLE_DIR}.stamp)

# The installer, from the same layout: msitools' wixl builds it on Linux.
find_program(TRELVO_WIXL wixl REQUIRED)
set(TRELVO_MSI ${CMAKE_BINARY_DIR}/bundle/${TRELVO_BUNDLE_NAME}.msi)
configure_file(${CMAKE_CURRENT_LIST_DIR}/trelvo.wxs.in ${CMAKE_BINARY_DIR}/packaging/trelvo.wxs @ONLY)
add_custom_command(
  OUTPUT ${TRELVO_MSI}
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/windows_msi.sh ${TRELVO_MSI} ${TRELVO_BUNDLE_DIR}
          ${CMAKE_BINARY_DIR}/packaging/trelvo.wxs ${PROJECT_SOURCE_DIR}/packaging/icons/trelvo.ico
  DEPENDS ${TRELVO_BUNDLE_DIR}.stamp ${CMAKE_CURRENT_LIST_DIR}/windows_msi.sh
          ${CMAKE_BINARY_DIR}/packaging/trelvo.wxs ${PROJECT_SOURCE_DIR}/packaging/icons/trelvo.ico
  COMMENT "Building ${TRELVO_BUNDLE_NAME}.msi")
add_custom_target(trelvo-msi ALL DEPENDS ${TRELVO_MSI})
