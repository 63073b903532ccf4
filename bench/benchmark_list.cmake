# Writes bench/benchmarks.txt in the build folder: the path of every Google
# Benchmark program defined in a folder under bench/, one a line, for
# `make bench` (scripts/run-benchmarks.sh). A program counts when it links
# the benchmark library, so a new bench folder needs no other registration.
get_property(_tessel_dirs DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
set(_tessel_benchmarks "")
foreach(_dir IN LISTS _tessel_dirs)
  cmake_path(GET _dir PARENT_PATH _parent)
  if(NOT _parent STREQUAL "${CMAKE_SOURCE_DIR}/bench")
    continue()
  endif()
  get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    get_target_property(_libraries ${_target} LINK_LIBRARIES)
    if(_type STREQUAL "EXECUTABLE" AND ("benchmark::benchmark" IN_LIST _libraries OR "benchmark::benchmark_main" IN_LIST _libraries))
      string(APPEND _tessel_benchmarks "$<TARGET_FILE:${_target}>\n")
    endif()
  endforeach()
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/benchmarks.txt CONTENT "${_tessel_benchmarks}")
