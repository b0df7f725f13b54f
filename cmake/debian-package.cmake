# The Debian package (CPack's DEB generator): both programs, their man pages,
# the desktop entry and icons as installed by ui/ and cli/, and the files
# Debian asks of every package in /usr/share/doc. tools/package.sh configures
# a build with -DPLUMLETS_DEBIAN_PACKAGE=ON and the hardening flags of
# dpkg-buildflags, then runs cpack.
include(GNUInstallDirs)
find_program(PLUMLETS_GZIP gzip REQUIRED)

# The changelog's latest entry names the version being packaged.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^plumlets \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${latest}\": add an entry for "
                      "version ${PROJECT_VERSION} at its top")
endif()

set(doc ${CMAKE_CURRENT_BINARY_DIR}/debian-doc)
file(MAKE_DIRECTORY ${doc})
add_custom_command(
  OUTPUT ${doc}/changelog.gz
  COMMAND ${PLUMLETS_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${doc}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(debian_changelog ALL DEPENDS ${doc}/changelog.gz)
install(FILES packaging/copyright ${doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/plumlets)

# As Debian's own packages are stripped: no compiler identification left in
# the programs (the link already dropped their symbols).
install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
                              \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/htm2txt
                              \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/plumlets
                              COMMAND_ERROR_IS_FATAL ANY)")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plumlets)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Plumlets authors <plumlets@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn web pages into small plain text files")
set(CPACK_PACKAGE_DESCRIPTION [=[
Plumlets turns a web page stored as a file (.htm, .html) into a small plain
text file that is easy to read and edit on a handheld: the markup is
dropped, block tags start new lines, the title becomes a heading block,
image alternative text and the page's description and keywords become
labelled lines, and the common named references become single bytes.
The reading text, a second kind, gives the page as a browser reads it, in
its own character set, as UTF-8 with paragraphs, lists and table rows.

The package has the window plumlets and the command htm2txt, which
converts many pages at once, whole folders too.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_CURRENT_BINARY_DIR}/packages)
include(CPack)
