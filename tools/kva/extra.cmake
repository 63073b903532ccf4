# The writing side of `kva`: the compressor and archive writer as a library of
# their own (tests and benchmarks link it too), and the shipped media archive.
file(GLOB KVA_WRITER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/writer/*.cpp)
add_library(kva_writer STATIC ${KVA_WRITER_SOURCES})
target_link_libraries(kva_writer PUBLIC tessel_archive)
target_link_libraries(kva PRIVATE kva_writer)

# The generated media folder packed into media.K-VA beside it. The media
# generator's folder is added after this one, so the target is made once every
# folder has been read.
function(tessel_add_media_archive)
  if(NOT TESSEL_MEDIA OR NOT TARGET media)
    return()
  endif()
  set(archive ${CMAKE_BINARY_DIR}/media.K-VA)
  # Packed again whenever the generator has touched the media folder's stamp.
  set(media_stamp ${CMAKE_BINARY_DIR}/media.stamp)
  add_custom_command(
    OUTPUT ${archive}
    COMMAND $<TARGET_FILE:kva> pack ${CMAKE_BINARY_DIR}/media ${archive} --level 9
    DEPENDS kva media ${media_stamp}
    COMMENT "Packing the media folder into media.K-VA"
    VERBATIM)
  add_custom_target(media_archive ALL DEPENDS ${archive})
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tessel_add_media_archive)
