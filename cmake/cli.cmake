# The command line: pure logic, read before the terminal is touched, with the
# version from the project. A layer of its own (tipur_publish, cmake/layers.cmake);
# the top CMakeLists.txt links the executable with it. cmake/layers.cmake
# includes it too, since the browser edition reads the page's choices with it.
include_guard(GLOBAL)
add_library(tipur_cli STATIC ${TIPUR_SOURCE_ROOT}/src/cli/cli.cpp)
tipur_publish(tipur_cli cli)
target_compile_definitions(tipur_cli PRIVATE TIPUR_VERSION="${PROJECT_VERSION}")
target_link_libraries(tipur_cli PUBLIC tipur_program tipur_catalogues)
tipur_target_defaults(tipur_cli)
