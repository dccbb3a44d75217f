# The installed library as hosts find it: a CMake package (find_package(QelvoAEV2 CONFIG), target
# QelvoAEV2::QelvoAEV2) and a pkg-config file (QelvoAEV2.pc), both in the development component.
include(CMakePackageConfigHelpers)

set(QAE_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QelvoAEV2)
install(EXPORT QelvoAEV2Targets NAMESPACE QelvoAEV2:: DESTINATION ${QAE_CMAKE_PACKAGE_DIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QelvoAEV2Config.cmake.in
                              ${PROJECT_BINARY_DIR}/QelvoAEV2Config.cmake INSTALL_DESTINATION ${QAE_CMAKE_PACKAGE_DIR})
# A new major version has a new SONAME and may change the records: it is not offered for an older one.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QelvoAEV2ConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QelvoAEV2Config.cmake ${PROJECT_BINARY_DIR}/QelvoAEV2ConfigVersion.cmake
        DESTINATION ${QAE_CMAKE_PACKAGE_DIR} COMPONENT development)

# The pkg-config file names the prefix it is installed under, which is known only at install
# time (`cmake --install --prefix`, or /usr for the Debian packages): the version and the
# directories are filled in now, the prefix when installing.
# Outside the loader's own directories a host also needs the library's directory as its rpath, or
# it links and then fails to start: the file gives it, so one pkg-config line makes a host that runs.
set(QAE_PC_PREFIX "@QAE_PC_PREFIX@")
set(QAE_PC_RPATH "@QAE_PC_RPATH@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/QelvoAEV2.pc.in ${PROJECT_BINARY_DIR}/QelvoAEV2.pc.in @ONLY)
install(CODE "set(QAE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
set(QAE_PC_RPATH \" -Wl,-rpath,\\\${libdir}\")
if(QAE_PC_PREFIX STREQUAL \"/usr\" OR QAE_PC_PREFIX STREQUAL \"/usr/local\")
  set(QAE_PC_RPATH \"\")
endif()
configure_file(\"${PROJECT_BINARY_DIR}/QelvoAEV2.pc.in\" \"${PROJECT_BINARY_DIR}/QelvoAEV2.pc\" @ONLY)"
        COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/QelvoAEV2.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
