# The Windows programs as they ship, laid out in the build folder: the
# window's smoke test runs them from there and script/package zips them.
set(TRELVO_BUNDLE_NAME trelvo-${PROJECT_VERSION}-windows-x86_64)
set(TRELVO_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundle/${TRELVO_BUNDLE_NAME})
find_program(TRELVO_OBJDUMP ${TRELVO_MINGW}-objdump REQUIRED)
add_custom_command(
  OUTPUT ${TRELVO_BUNDLE_DIR}.stamp
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/windows_bundle.sh ${TRELVO_BUNDLE_DIR} ${TRELVO_QT_WIN_DIR}
          ${TRELVO_OBJDUMP} ${CMAKE_CXX_COMPILER} $<TARGET_FILE:trelvo> $<TARGET_FILE:trelvo-cli>
  COMMAND ${CMAKE_COMMAND} -E touch ${TRELVO_BUNDLE_DIR}.stamp
  DEPENDS trelvo trelvo-cli ${CMAKE_CURRENT_LIST_DIR}/windows_bundle.sh
  COMMENT "Laying out ${TRELVO_BUNDLE_NAME}")
add_custom_target(trelvo-bundle ALL DEPENDS ${TRELVO_BUNDLE_DIR}.stamp)
