# Man pages: the version filled in from the project, compressed as Debian
# installs them (gzip -9n: no name or time stamp, so the same page gives the
# same bytes), and installed into section 1.
include(GNUInstallDirs)
find_program(PLUMLETS_GZIP gzip REQUIRED)

# Installs the man page Page (a file of the current source folder, such as
# htm2txt.1, with @PROJECT_VERSION@ where the version goes).
function(plumlets_man_page Page)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${Page})
  configure_file(${Page} ${page} @ONLY)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${PLUMLETS_GZIP} -9nf -k ${page}
    DEPENDS ${page}
    VERBATIM)
  add_custom_target(man_${Page} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
