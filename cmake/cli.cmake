# The command line: pure logic, read before the terminal is touched, with the
# version from the project. A layer of its own (tipur_publish, cmake/layers.cmake);
# the top CMakeLists.txt links the executable with it.
add_library(tipur_cli STATIC src/cli/cli.cpp)
tipur_publish(tipur_cli cli)
target_compile_definitions(tipur_cli PRIVATE TIPUR_VERSION="${PROJECT_VERSION}")
tipur_target_defaults(tipur_cli)
