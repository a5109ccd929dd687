include_guard(GLOBAL)

# The installation beyond the programs and libraries: the demo project, for a first run of the
# installed host, and the README.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/demo
        DESTINATION ${PPTSETUP_DATA_SUBDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: cpack -G DEB in the build directory. It holds the whole installation under
# one prefix of its own, since the stand-in libraries' plain names (libwinmsg.so, ...) have no
# place among the system's libraries; programs find them through their run path ($ORIGIN/../lib).
set(PPTSETUP_PACKAGE_CONTACT "pptsetup maintainers <maintainers@pptsetup.invalid>" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")
set(CPACK_PACKAGE_NAME pptsetup)
set(CPACK_PACKAGE_CONTACT "${PPTSETUP_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/pptsetup)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES ON)
# The dependencies come from dpkg-shlibdeps, which finds the package's own libraries in the build
# tree. Qt's platform plug-ins come with its GUI library; a font is loaded at run time, out of
# the linker's sight.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
