# The compile and link settings of every target of both editions: the one
# list of warnings (cmake/warnings.cmake), -Werror under TIPUR_WERROR, and the
# sanitizers and coverage the terminal edition's options ask for (the browser
# edition has none of those options). The top CMakeLists.txt and
# src/platform/web/CMakeLists.txt include this file.
include(${CMAKE_CURRENT_LIST_DIR}/warnings.cmake)

function(tipur_target_defaults target)
  target_compile_options(${target} PRIVATE ${TIPUR_WARNING_FLAGS})
  if(TIPUR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(TIPUR_SANITIZE)
    # GCC 12 reports false maybe-uninitialized warnings inside the standard
    # library (std::function, std::regex) once the sanitizers instrument it.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=all -Wno-maybe-uninitialized)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(TIPUR_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
  if(TIPUR_FUZZ)
    # Coverage for libFuzzer and the sanitizers it runs with; the fuzz targets
    # themselves link libFuzzer (cmake/fuzz.cmake).
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                             -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
