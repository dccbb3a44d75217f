# Debian packages, one per install component: `cpack -G DEB` in the build directory.
#   libqelvoaev2-<major>  runtime      the shared library
#   libqelvoaev2-hilog    hilog        the Linux stand-in for the platform log library
#   libqelvoaev2-dev      development  header, link name, CMake package, pkg-config file
#   qelvoae               tool         the command-line tool, its data and man page
#   python3-qelvoae       python       the Python package (ctypes over the runtime library)
set(QAE_DEB_VERSION ${PROJECT_VERSION})
set(QAE_RUNTIME_PACKAGE libqelvoaev2-${PROJECT_VERSION_MAJOR})

set(CPACK_PACKAGE_NAME qelvoaev2)
set(CPACK_PACKAGE_VENDOR "QelvoAEV2")
set(CPACK_PACKAGE_VERSION ${QAE_DEB_VERSION})
set(QAE_DEB_MAINTAINER "QelvoAEV2 developers <qelvoaev2@localhost>" CACHE STRING "Maintainer of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${QAE_DEB_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_COMPONENTS_ALL runtime hilog development tool python)

# Debug information stays in the build tree (the ABI check reads it there).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies on Debian's libraries come from the binaries; the packages of this project find each
# other's libraries in the build directory and are named below with their exact version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
# A shlibs file, so that packages built against libQelvoAEV2 get their dependency on it the same way.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The library packages let libc-bin's ldconfig trigger refresh the loader cache.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/deb/triggers)
set(CPACK_DEBIAN_HILOG_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/deb/triggers)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${QAE_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libqelvoaev2-hilog (= ${QAE_DEB_VERSION})")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "Camera auto-exposure decision library\nDecides frame types, EV, ISO and exposure times of multi-frame still\ncaptures from the ISP's metering; tuned by an XML file.")

set(CPACK_DEBIAN_HILOG_PACKAGE_NAME libqelvoaev2-hilog)
set(CPACK_COMPONENT_HILOG_DESCRIPTION
    "Linux stand-in for the platform log library libhilog_ndk\nPrints the log records of libQelvoAEV2 to stderr above the level in\nQAE_LOG_LEVEL. A device provides its own libhilog_ndk instead.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libqelvoaev2-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${QAE_RUNTIME_PACKAGE} (= ${QAE_DEB_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "Camera auto-exposure decision library - development files\nThe C header QelvoAEV2.h, the link name, a CMake package\n(find_package(QelvoAEV2 CONFIG)) and a pkg-config file (QelvoAEV2).")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME qelvoae)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "${QAE_RUNTIME_PACKAGE} (= ${QAE_DEB_VERSION})")
set(CPACK_COMPONENT_TOOL_DESCRIPTION
    "Runs the camera auto-exposure decision on a workstation\nqelvoae prints the frame plan libQelvoAEV2 decides for a tuning file and\na scene (JSON, a photo or a raw dump of the host records).")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-qelvoae)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${QAE_RUNTIME_PACKAGE} (= ${QAE_DEB_VERSION}), python3, python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-matplotlib")
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/deb/python/postinst
                                              ${CMAKE_CURRENT_LIST_DIR}/deb/python/prerm)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "Python access to the camera auto-exposure decision library\nThe qelvoae package: the host records as Python types, captures, plans as\nPython values and as the qelvoae tool's JSON records, scenes from JSON, raw\ndumps and numpy arrays; ctypes over libQelvoAEV2.")

# What Debian wants in every package's /usr/share/doc/<package>: the machine-readable copyright and
# the changelog, compressed; its lintian overrides say why each remaining tag stays.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/deb/changelog qae_changelog_top LIMIT_COUNT 1)
if(NOT qae_changelog_top MATCHES "^qelvoaev2 \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/deb/changelog has no entry for ${PROJECT_VERSION} on top: '${qae_changelog_top}'")
endif()
set(qae_changelog_gz ${PROJECT_BINARY_DIR}/deb/changelog.gz)
add_custom_command(OUTPUT ${qae_changelog_gz}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/deb
                   COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/deb/changelog > ${qae_changelog_gz}
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/deb/changelog COMMENT "Compressing the Debian changelog")
add_custom_target(qelvoae_changelog_gz ALL DEPENDS ${qae_changelog_gz})
foreach(component RUNTIME HILOG DEVELOPMENT TOOL PYTHON)
  string(TOLOWER ${component} name)
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${component}_PACKAGE_NAME})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/deb/copyright ${qae_changelog_gz} DESTINATION ${doc} COMPONENT ${name})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/deb/lintian/${name} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${CPACK_DEBIAN_${component}_PACKAGE_NAME} COMPONENT ${name})
endforeach()
# The tool's documents, which its man page names, with the screenshots qelvoae-tool.md shows.
install(FILES ${PROJECT_SOURCE_DIR}/docs/qelvoae-tool.md ${PROJECT_SOURCE_DIR}/docs/tuning-keys.md
              ${PROJECT_SOURCE_DIR}/docs/qelvoae-output.schema.json ${PROJECT_SOURCE_DIR}/docs/qelvoae-compare.schema.json
              ${PROJECT_SOURCE_DIR}/docs/report-page.png ${PROJECT_SOURCE_DIR}/docs/compare-page.png
              ${PROJECT_SOURCE_DIR}/docs/compare-charts.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_TOOL_PACKAGE_NAME} COMPONENT tool)
# The Python package's guide.
install(FILES ${PROJECT_SOURCE_DIR}/docs/python.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_PYTHON_PACKAGE_NAME} COMPONENT python)

include(CPack)
