# What `cmake --install` puts in place: the three programs, the libraries with
# their headers under include/matchkey/ (keeping the source folders, so
# `#include "common/..."` works as in the tree), a CMake package and a
# pkg-config file for each library, and the copyright file. Included after
# every target is defined.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MATCHKEY_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/matchkey)
set(MATCHKEY_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/matchkey)

# Installed and exported names carry the project's name: no libcommon.a.
set_target_properties(common PROPERTIES OUTPUT_NAME matchkey_common EXPORT_NAME matchkey_common)
set(textui_layers textui_text textui_screen textui_input textui_terminal textui_forms)
foreach(library textui textui_testing ${textui_layers})
  set_target_properties(${library} PROPERTIES OUTPUT_NAME matchkey_${library})
endforeach()
set_target_properties(record_keys PROPERTIES OUTPUT_NAME matchkey_record_keys)
foreach(library common matchkey record_keys textui textui_testing ${textui_layers})
  # Static libraries that a consumer may link into a shared object.
  set_target_properties(${library} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endforeach()
target_compile_features(common INTERFACE cxx_std_20)

install(TARGETS addrkey namekey matchkey_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

install(TARGETS common matchkey record_keys textui ${textui_layers} EXPORT matchkeyTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS textui_testing EXPORT matchkeyTestingTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(EXPORT matchkeyTargets NAMESPACE matchkey:: DESTINATION ${MATCHKEY_INSTALL_CMAKEDIR}
  COMPONENT development)
install(EXPORT matchkeyTestingTargets NAMESPACE matchkey:: DESTINATION ${MATCHKEY_INSTALL_CMAKEDIR}
  COMPONENT development)

# A header named *_test_support.h is a fixture of this tree's own tests (it
# includes GoogleTest): not installed.
foreach(folder common matchkey keying textui)
  install(DIRECTORY ${folder}/ DESTINATION ${MATCHKEY_INSTALL_INCLUDEDIR}/${folder} COMPONENT development
    FILES_MATCHING PATTERN "*.h" PATTERN "*_test_support.h" EXCLUDE)
endforeach()

# The licence, as the Debian package's copyright file.
install(FILES cmake/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documentation)

configure_package_config_file(cmake/matchkeyConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/matchkeyConfig.cmake
  INSTALL_DESTINATION ${MATCHKEY_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/matchkeyConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/matchkeyConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/matchkeyConfigVersion.cmake
  DESTINATION ${MATCHKEY_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config: one file per library, each naming the libraries it needs, with
# paths relative to the file itself so that the files work in any prefix.
file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
function(matchkey_pkg_config name library description requires)
  set(PC_NAME ${name})
  set(PC_LIBRARY ${library})
  set(PC_DESCRIPTION ${description})
  set(PC_REQUIRES ${requires})
  set(PC_TO_PREFIX ${pc_to_prefix})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/matchkey.pc.in ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${name}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endfunction()
matchkey_pkg_config(matchkey-common matchkey_common
  "Shared types, program services and code page 437 mapping of matchkey" "")
matchkey_pkg_config(matchkey matchkey "Match keys for addresses and names" matchkey-common)
matchkey_pkg_config(matchkey-record-keys matchkey_record_keys
  "Match keys for UTF-8 records, as the matchkey tool keys them" matchkey)
matchkey_pkg_config(matchkey-textui-text matchkey_textui_text
  "Text-screen toolkit: string, number and date conversions" matchkey-common)
matchkey_pkg_config(matchkey-textui-screen matchkey_textui_screen
  "Text-screen toolkit: console services, screen writing, rectangles and cursor" matchkey-common)
matchkey_pkg_config(matchkey-textui-input matchkey_textui_input
  "Text-screen toolkit: key reading, line editor and prompts" matchkey-textui-screen)
matchkey_pkg_config(matchkey-textui-terminal matchkey_textui_terminal
  "Text-screen toolkit: the terminal backend" matchkey-textui-screen)
matchkey_pkg_config(matchkey-textui-forms matchkey_textui_forms
  "Text-screen toolkit: the form engine" "matchkey-textui-input matchkey-textui-text")
matchkey_pkg_config(matchkey-textui matchkey_textui
  "Text-screen toolkit: forms, line editor, prompts, keys and screen"
  "matchkey-textui-forms matchkey-textui-terminal")
matchkey_pkg_config(matchkey-textui-testing matchkey_textui_testing
  "Scripted console for tests of textui forms and prompts" "matchkey-textui-input matchkey-textui-terminal")

# A prefix install stays inside its prefix, also for a user without root.
add_test(NAME install_prefix
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/prefix_check.sh ${PROJECT_BINARY_DIR} ${CMAKE_COMMAND})
set_tests_properties(install_prefix PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
