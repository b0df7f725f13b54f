# The Windows executable's resources: the version block and the program's
# icon, made at build time from the same SVG the Linux desktop uses.
enable_language(RC)

find_program(PLUMLETS_RSVG_CONVERT rsvg-convert)
find_program(PLUMLETS_ICOTOOL icotool)
if(NOT PLUMLETS_RSVG_CONVERT OR NOT PLUMLETS_ICOTOOL)
  message(FATAL_ERROR "rsvg-convert and icotool make the program's icon: install librsvg2-bin and "
                      "icoutils (tools/build-windows.sh does it).")
endif()

# Adds the icon made from Svg and the version block to the executable Target.
function(plumlets_windows_resources Target Svg)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${Target}-icon)
  set(ico ${dir}/${Target}.ico)
  add_custom_command(
    OUTPUT ${ico}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${PLUMLETS_RSVG_CONVERT} -w 16 -h 16 -o ${dir}/16.png ${Svg}
    COMMAND ${PLUMLETS_RSVG_CONVERT} -w 24 -h 24 -o ${dir}/24.png ${Svg}
    COMMAND ${PLUMLETS_RSVG_CONVERT} -w 32 -h 32 -o ${dir}/32.png ${Svg}
    COMMAND ${PLUMLETS_RSVG_CONVERT} -w 48 -h 48 -o ${dir}/48.png ${Svg}
    COMMAND ${PLUMLETS_RSVG_CONVERT} -w 256 -h 256 -o ${dir}/256.png ${Svg}
    # The 256-pixel image stays PNG inside the icon, as Windows expects.
    COMMAND ${PLUMLETS_ICOTOOL} -c -o ${ico} ${dir}/16.png ${dir}/24.png ${dir}/32.png ${dir}/48.png
            -r ${dir}/256.png
    DEPENDS ${Svg}
    COMMENT "Making the program's icon from ${Svg}"
    VERBATIM)
  set(PLUMLETS_ICO ${ico})
  configure_file(${PROJECT_SOURCE_DIR}/ui/plumlets.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${Target}.rc @ONLY)
  target_sources(${Target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${Target}.rc)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${Target}.rc PROPERTIES OBJECT_DEPENDS ${ico})
endfunction()
