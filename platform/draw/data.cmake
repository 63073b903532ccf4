# Build-time data of the kit: the built-in font is generated from GNU
# Unifont's Japanese glyph set into the build tree, so the installed game
# needs no font file at run time.
set(TESSEL_FONT_HEX /usr/share/unifont/unifont_jp.hex CACHE FILEPATH "16-dot .hex bitmap font for the kit's built-in font")
set(TESSEL_FONT_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/font_glyphs.cpp)
add_custom_command(
  OUTPUT ${TESSEL_FONT_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND tessel_fontgen ${TESSEL_FONT_HEX} ${TESSEL_FONT_CPP} --embolden
  DEPENDS tessel_fontgen ${TESSEL_FONT_HEX}
  COMMENT "Generating the kit's built-in font"
  VERBATIM)
target_sources(tessel_kit_draw PRIVATE ${TESSEL_FONT_CPP})
# The generated table is large and needs no optimisation.
set_source_files_properties(${TESSEL_FONT_CPP} PROPERTIES COMPILE_OPTIONS "-O0;-g0")
