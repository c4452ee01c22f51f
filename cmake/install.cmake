# What `cmake --install` puts under the prefix, and the Debian package made of it by CPack
# (`cpack -G DEB` in the build directory). The manual pages are installed by docs/.

install(TARGETS kolvane tavrek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md docs/performance.md docs/reliability.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The terms of use, in the machine-readable form Debian packages carry (share/doc/<package>).
install(FILES cmake/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN make_examples.cpp EXCLUDE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kolvane)
set(CPACK_PACKAGE_VENDOR "kolvane developers")
set(CPACK_PACKAGE_CONTACT "kolvane developers <maintainers@kolvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "kolvane keeps the shader catalog shaders.txt: it searches directories for compiled\n"
    "shader objects (.slo) and writes a new catalog, or replaces, adds and deletes single\n"
    "shaders in it. A member of a shader library (.slb) is read where -r, -a or --info\n"
    "names one. It also lists and checks a catalog and shows the entry of a shader file.\n"
    "tavrek prints the header and every record of a binary replay file (.rnd) as text,\n"
    "or draws the file and writes the picture as a PNG image.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_STRIP_FILES ON)
find_program(KV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
