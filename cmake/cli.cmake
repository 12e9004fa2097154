# The command line (tipur_cli, cmake/layers.cmake) is the executable's first step.
target_link_libraries(tipur PRIVATE tipur_cli)
