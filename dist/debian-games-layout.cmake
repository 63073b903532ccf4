# Run by CPack on the staged package tree: the game moves from usr/bin to
# usr/games and its archive from usr/share/tessel to usr/share/games/tessel,
# Debian's layout for games. kva, in the tools package, stays in usr/bin.
file(GLOB_RECURSE staged_programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/bin/tessel"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/tessel")
foreach(program IN LISTS staged_programs)
  get_filename_component(usr "${program}/../.." ABSOLUTE)
  file(MAKE_DIRECTORY "${usr}/games" "${usr}/share/games")
  file(RENAME "${usr}/bin/tessel" "${usr}/games/tessel")
  file(RENAME "${usr}/share/tessel" "${usr}/share/games/tessel")
  # kva is in its own package, so the game's usr/bin is left empty.
  file(GLOB left_in_bin "${usr}/bin/*")
  if(NOT left_in_bin)
    file(REMOVE_RECURSE "${usr}/bin")
  endif()
endforeach()
if(NOT staged_programs)
  message(FATAL_ERROR "no usr/bin/tessel under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
