# The warnings every target of both editions is built with
# (cmake/target_defaults.cmake applies them).
set(TIPUR_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused
                        -Woverloaded-virtual -Wnull-dereference -Wformat=2)
