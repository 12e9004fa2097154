# libFuzzer targets (Clang only): the key decoder, the number grammar and line
# editor, and the whole program on an in-memory platform. Configure a build
# of its own with Clang and TIPUR_FUZZ=ON; tools/ci/tsan-fuzz runs them on the
# corpus kept under tests/fuzz/corpus/.
option(TIPUR_FUZZ "Build the libFuzzer targets (needs Clang)" OFF)

if(TIPUR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TIPUR_FUZZ needs Clang (for example -DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  pkg_check_modules(FUZZ_VTERM REQUIRED IMPORTED_TARGET vterm)

  set(TIPUR_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
                       -fno-omit-frame-pointer -g -O1)
  # The game logic, instrumented for coverage as a whole.
  add_library(tipur_fuzz_core STATIC ${TIPUR_CORE_SOURCES})
  target_include_directories(tipur_fuzz_core PUBLIC src tests)
  target_compile_options(tipur_fuzz_core PUBLIC -include ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/source_location_compat.hpp
                                         PRIVATE -Wall -Wextra -fsanitize=fuzzer-no-link,address,undefined
                                                 -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1)
  target_link_options(tipur_fuzz_core PUBLIC -fsanitize=address,undefined)

  foreach(name fuzz_key_decoder fuzz_line_input fuzz_program)
    add_executable(${name} tests/fuzz/${name}.cpp)
    target_compile_options(${name} PRIVATE -Wall -Wextra ${TIPUR_FUZZ_FLAGS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE tipur_fuzz_core)
  endforeach()
  target_sources(fuzz_line_input PRIVATE tests/fuzz/fuzz_platform.cpp)
  target_sources(fuzz_program PRIVATE tests/fuzz/fuzz_platform.cpp tests/vterm_screen.cpp)
  target_link_libraries(fuzz_program PRIVATE PkgConfig::FUZZ_VTERM)
endif()

# The corpus replayed as tests in the ordinary builds (and so under every
# sanitizer CI uses): each fuzz target linked with replay_main.cpp instead of
# libFuzzer.
if(TIPUR_TESTS AND NOT TIPUR_FUZZ)
  foreach(name key_decoder line_input program)
    add_executable(replay_${name} tests/fuzz/fuzz_${name}.cpp tests/fuzz/replay_main.cpp)
    target_include_directories(replay_${name} PRIVATE tests)
    target_link_libraries(replay_${name} PRIVATE tipur_core)
    tipur_target_defaults(replay_${name})
    add_test(NAME FuzzCorpus.${name} COMMAND replay_${name} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  endforeach()
  target_sources(replay_line_input PRIVATE tests/fuzz/fuzz_platform.cpp)
  target_sources(replay_program PRIVATE tests/fuzz/fuzz_platform.cpp tests/vterm_screen.cpp)
  target_link_libraries(replay_program PRIVATE PkgConfig::VTERM)
endif()
