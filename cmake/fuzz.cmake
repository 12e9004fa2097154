# The fuzz targets: the key decoder, the number grammar and line editor, and
# the whole program on an in-memory platform. Each is tests/fuzz/fuzz_<name>.cpp
# with its corpus in tests/fuzz/corpus/<name>; this list is the one place that
# names them. Two builds make them:
#   - with Clang and TIPUR_FUZZ=ON, libFuzzer executables fuzz_<name>, which
#     tools/ci/tsan-fuzz runs on the corpus (it reads the names from
#     fuzz_targets.txt in the build folder);
#   - in the ordinary test builds (tests/CMakeLists.txt), replay_<name>, which
#     replays the corpus as the test FuzzCorpus.<name> under every sanitizer CI
#     uses (tests/fuzz/replay_main.cpp in place of libFuzzer).
set(TIPUR_FUZZ_TARGETS key_decoder line_input program)
set(TIPUR_FUZZ_DIR ${PROJECT_SOURCE_DIR}/tests)
set(TIPUR_FUZZ_SOURCES_line_input fuzz/fuzz_platform.cpp)
set(TIPUR_FUZZ_SOURCES_program fuzz/fuzz_platform.cpp vterm_screen.cpp screen_compare.cpp)
file(WRITE ${CMAKE_BINARY_DIR}/fuzz_targets.txt "")
foreach(name ${TIPUR_FUZZ_TARGETS})
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz_targets.txt "${name}\n")
endforeach()

# Adds `executable`: fuzz target `name`'s sources and the ones it needs
# besides, the game's core (and libvterm for the whole program), with the
# project's warnings.
function(tipur_add_fuzz_executable executable name)
  list(TRANSFORM TIPUR_FUZZ_SOURCES_${name} PREPEND ${TIPUR_FUZZ_DIR}/ OUTPUT_VARIABLE extra)
  add_executable(${executable} ${TIPUR_FUZZ_DIR}/fuzz/fuzz_${name}.cpp ${extra} ${ARGN})
  target_include_directories(${executable} PRIVATE ${TIPUR_FUZZ_DIR})
  target_link_libraries(${executable} PRIVATE tipur_core)
  if(name STREQUAL "program")
    pkg_check_modules(FUZZ_VTERM REQUIRED IMPORTED_TARGET vterm)
    target_link_libraries(${executable} PRIVATE PkgConfig::FUZZ_VTERM)
  endif()
  tipur_target_defaults(${executable})
endfunction()

if(TIPUR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TIPUR_FUZZ needs Clang (for example -DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  # tipur_target_defaults instruments them for coverage, as the game logic;
  # they link libFuzzer's main besides.
  foreach(name ${TIPUR_FUZZ_TARGETS})
    tipur_add_fuzz_executable(fuzz_${name} ${name})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  endforeach()
endif()
