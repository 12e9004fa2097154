# The game's layers, shared by the terminal edition (the top CMakeLists.txt)
# and the browser edition (src/platform/web/CMakeLists.txt). The includer sets
# TIPUR_SOURCE_ROOT (the repository's top) and defines tipur_target_defaults.
#
# The layers, each a target that publishes only its own headers, so that an
# include against the direction of the layers (screens -> console -> platform
# interface) fails to build. A layer's include root holds one link, to its
# own folder under src/; a target sees the roots of what it links.
set(TIPUR_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# Makes `target` publish `folder` (a path under src/) as "<folder>/...".
function(tipur_publish target folder)
  set(root ${TIPUR_LAYER_ROOTS}/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${TIPUR_SOURCE_ROOT}/src/${folder} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# The platform interface: the headers the console may see of the platform, the
# interface and the names of the bytes a terminal is sent.
add_library(tipur_platform_interface INTERFACE)
tipur_publish(tipur_platform_interface platform/platform.hpp)
tipur_publish(tipur_platform_interface platform/terminal_bytes.hpp)

# The console services: pure logic over the platform interface.
file(GLOB TIPUR_CONSOLE_SOURCES CONFIGURE_DEPENDS ${TIPUR_SOURCE_ROOT}/src/console/*.cpp)
add_library(tipur_console STATIC ${TIPUR_CONSOLE_SOURCES})
tipur_publish(tipur_console console)
target_link_libraries(tipur_console PUBLIC tipur_platform_interface)
tipur_target_defaults(tipur_console)

# What the screens share: the settings and the first guess, and the screens'
# tables of steps with the routine that draws them, over the console.
file(GLOB TIPUR_PROGRAM_SOURCES CONFIGURE_DEPENDS ${TIPUR_SOURCE_ROOT}/src/program/*.cpp)
add_library(tipur_program STATIC ${TIPUR_PROGRAM_SOURCES})
tipur_publish(tipur_program program)
target_link_libraries(tipur_program PUBLIC tipur_console)
tipur_target_defaults(tipur_program)

# The screens: the games and the options screen, then the shell that calls
# them. Each is a folder src/<layer>/ whose code is in namespace
# tipur::<layer>; a new one is a name in this list.
set(TIPUR_SCREEN_LAYERS games options)
foreach(layer ${TIPUR_SCREEN_LAYERS})
  file(GLOB sources CONFIGURE_DEPENDS ${TIPUR_SOURCE_ROOT}/src/${layer}/*.cpp)
  add_library(tipur_${layer} STATIC ${sources})
  tipur_publish(tipur_${layer} ${layer})
  target_link_libraries(tipur_${layer} PUBLIC tipur_program)
  tipur_target_defaults(tipur_${layer})
endforeach()
file(GLOB TIPUR_SHELL_SOURCES CONFIGURE_DEPENDS ${TIPUR_SOURCE_ROOT}/src/shell/*.cpp)
add_library(tipur_shell STATIC ${TIPUR_SHELL_SOURCES})
tipur_publish(tipur_shell shell)
list(TRANSFORM TIPUR_SCREEN_LAYERS PREPEND tipur_ OUTPUT_VARIABLE TIPUR_SCREEN_LAYER_TARGETS)
target_link_libraries(tipur_shell PUBLIC tipur_program PRIVATE ${TIPUR_SCREEN_LAYER_TARGETS})
tipur_target_defaults(tipur_shell)

# What the browser edition's Asyncify instruments: every function that can be
# on the stack when a wait suspends the program. The entry, the drawing of
# the tables (tipur::screens), the shell and each screen layer by its
# namespace, and the console's own members (the platform's waits are reached
# by virtual calls, which Asyncify is told to trust this list for). A test
# (Asyncify.*) checks every function of those layers against it.
set(TIPUR_ASYNCIFY_ADD main __main_argc_argv __original_main tipur::entry::* tipur::shell::* tipur::screens::*)
foreach(layer ${TIPUR_SCREEN_LAYERS})
  list(APPEND TIPUR_ASYNCIFY_ADD "tipur::${layer}::*")
endforeach()
list(APPEND TIPUR_ASYNCIFY_ADD "tipur::console::Console::*")
# The layers whose every function the list must cover: the tables' drawing, the shell and the screens.
set(TIPUR_ASYNCIFY_LAYER_TARGETS tipur_program tipur_shell ${TIPUR_SCREEN_LAYER_TARGETS})

# The translations: each language's po/<code>.po compiled into the program as a
# catalogue (tools/catalogue), checked at compile time against the screens'
# rows. A new language is its .po file and its code in this list.
set(TIPUR_LANGUAGES en)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TIPUR_PO_FILES ${TIPUR_LANGUAGES})
list(TRANSFORM TIPUR_PO_FILES PREPEND "${TIPUR_SOURCE_ROOT}/po/")
list(TRANSFORM TIPUR_PO_FILES APPEND ".po")
set(TIPUR_CATALOGUE_SOURCE ${CMAKE_BINARY_DIR}/generated/catalogue_texts.cpp)
add_custom_command(
  OUTPUT ${TIPUR_CATALOGUE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND Python3::Interpreter ${TIPUR_SOURCE_ROOT}/tools/catalogue ${TIPUR_CATALOGUE_SOURCE} ${TIPUR_PO_FILES}
  DEPENDS ${TIPUR_PO_FILES} ${TIPUR_SOURCE_ROOT}/tools/catalogue ${TIPUR_SOURCE_ROOT}/tools/pofile.py
  COMMENT "Compiling the catalogues of po/*.po"
  VERBATIM)
add_library(tipur_catalogues STATIC ${TIPUR_SOURCE_ROOT}/src/catalogues/catalogues.cpp ${TIPUR_CATALOGUE_SOURCE})
tipur_publish(tipur_catalogues catalogues)
target_link_libraries(tipur_catalogues PUBLIC tipur_console PRIVATE tipur_program)
tipur_target_defaults(tipur_catalogues)

# The command line, or the page's choices in the browser edition.
include(${TIPUR_SOURCE_ROOT}/cmake/cli.cmake)

# The whole game: console services, shell, games and options, the catalogues
# and the command line that starts them. No operating system calls.
add_library(tipur_core INTERFACE)
target_link_libraries(tipur_core INTERFACE tipur_shell ${TIPUR_SCREEN_LAYER_TARGETS} tipur_console tipur_catalogues
                                           tipur_cli)
