# libFuzzer targets (Clang only): the key decoder, the number grammar and line
# editor, and the whole program on an in-memory platform. Configure a build
# of its own with Clang and TIPUR_FUZZ=ON; tools/ci/tsan-fuzz runs them on the
# corpus kept under tests/fuzz/corpus/.
if(TIPUR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TIPUR_FUZZ needs Clang (for example -DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  pkg_check_modules(FUZZ_VTERM REQUIRED IMPORTED_TARGET vterm)

  # The game logic is instrumented for coverage by tipur_target_defaults.
  foreach(name fuzz_key_decoder fuzz_line_input fuzz_program)
    add_executable(${name} tests/fuzz/${name}.cpp)
    target_include_directories(${name} PRIVATE tests)
    target_compile_options(${name} PRIVATE -Wall -Wextra -fsanitize=fuzzer,address,undefined
                                           -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE tipur_core)
  endforeach()
  target_sources(fuzz_line_input PRIVATE tests/fuzz/fuzz_platform.cpp)
  target_sources(fuzz_program PRIVATE tests/fuzz/fuzz_platform.cpp tests/vterm_screen.cpp tests/screen_compare.cpp)
  target_link_libraries(fuzz_program PRIVATE PkgConfig::FUZZ_VTERM)
endif()
