include_guard(GLOBAL)

# The installation beyond the programs and libraries: the demo project, for a first run of the
# installed host; the documentation; the manual page and the bash completion; the desktop entry,
# its icon and the AppStream metadata. The layout is Debian's under any prefix.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/demo
        DESTINATION ${PPTSETUP_DATA_SUBDIR}/examples)

# The packaging changelog names the package's version: the upstream part must be the project's,
# and the Debian revision after it is the package's.
set(PPTSETUP_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PPTSETUP_CHANGELOG} ${PROJECT_SOURCE_DIR}/LICENSE
             ${PROJECT_SOURCE_DIR}/packaging/description)
file(STRINGS ${PPTSETUP_CHANGELOG} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^${PROJECT_NAME} \\(([^)-]+)-([^)]+)\\) ")
    message(FATAL_ERROR "${PPTSETUP_CHANGELOG}: the first line is not "
                        "\"${PROJECT_NAME} (VERSION-REVISION) ...\": ${changelog_head}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${PPTSETUP_CHANGELOG} is at version ${CMAKE_MATCH_1}, the project at "
                        "${PROJECT_VERSION}: add a changelog entry for the new version")
endif()
set(PPTSETUP_DEBIAN_REVISION ${CMAKE_MATCH_2})

# The copyright file in Debian's machine-readable format, made from LICENSE: its copyright line
# and, as the licence's text, what follows that line.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
if(NOT license_text MATCHES "Copyright \\(c\\) ([^\n]+)\n+(.*[^\n])\n*$")
    message(FATAL_ERROR "${PROJECT_SOURCE_DIR}/LICENSE has no \"Copyright (c) ...\" line")
endif()
set(license_holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" license_body "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " license_body " ${license_body}")
set(PPTSETUP_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)
file(CONFIGURE OUTPUT ${PPTSETUP_PACKAGING_DIR}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${license_holders}
License: Expat
${license_body}
")

# Debian wants the changelog and the manual page compressed at gzip's best, without a time stamp
# or name in the header, so that the package is the same when built again.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed)
foreach(pair IN ITEMS "${PPTSETUP_CHANGELOG}|changelog.Debian"
                      "${PROJECT_SOURCE_DIR}/docs/project-setup.1|project-setup.1")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    add_custom_command(OUTPUT ${PPTSETUP_PACKAGING_DIR}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PPTSETUP_PACKAGING_DIR}/${name}
        COMMAND ${GZIP_PROGRAM} -9nf ${PPTSETUP_PACKAGING_DIR}/${name}
        DEPENDS ${source}
        COMMENT "Compressing ${name}"
        VERBATIM)
    list(APPEND compressed ${PPTSETUP_PACKAGING_DIR}/${name}.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${compressed})

install(FILES ${PROJECT_SOURCE_DIR}/README.md
              ${PPTSETUP_PACKAGING_DIR}/copyright
              ${PPTSETUP_PACKAGING_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PPTSETUP_PACKAGING_DIR}/project-setup.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion loads a command's completion on its first use from a file named after it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/project-setup.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME project-setup)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/pptsetup.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/pptsetup.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/invalid.pptsetup.pptsetup.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The Debian package: cpack -G DEB in the build directory. It installs under /usr, with the
# module and the host's libraries in their private directory /usr/lib/pptsetup.
set(PPTSETUP_PACKAGE_CONTACT "pptsetup maintainers <maintainers@pptsetup.invalid>" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_CONTACT "${PPTSETUP_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "part table settings of electronics design projects")
# The extended description, lines of at most 80 characters as Debian wants.
file(READ ${PROJECT_SOURCE_DIR}/packaging/description CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PPTSETUP_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES ON)
# The dependencies come from dpkg-shlibdeps, which finds the package's own libraries in the build
# tree. Qt's platform plug-ins come with its GUI library; a font is loaded at run time, out of
# the linker's sight.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/${PPTSETUP_LIB_SUBDIR})
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
