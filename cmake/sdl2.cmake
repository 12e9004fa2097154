# SDL2 is loaded at run time (src/platform/sound/sdl_library.cpp): the build
# uses its headers only and never links the library, so the executable starts
# without it and runs where it is missing. tipur_sdl2_headers carries SDL's
# include path and flags; TIPUR_DL_LIBS is what dlopen needs (nothing since
# glibc 2.34, where it moved into libc).
pkg_check_modules(SDL2 REQUIRED sdl2)
add_library(tipur_sdl2_headers INTERFACE)
target_include_directories(tipur_sdl2_headers SYSTEM INTERFACE ${SDL2_INCLUDE_DIRS})
target_compile_options(tipur_sdl2_headers INTERFACE ${SDL2_CFLAGS_OTHER})

include(CheckSymbolExists)
check_symbol_exists(dlopen dlfcn.h TIPUR_LIBC_HAS_DLOPEN)
if(TIPUR_LIBC_HAS_DLOPEN)
  set(TIPUR_DL_LIBS "")
else()
  set(TIPUR_DL_LIBS ${CMAKE_DL_LIBS})
endif()
