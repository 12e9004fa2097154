# The warnings every target of both editions is built with (the top
# CMakeLists.txt and src/platform/web/CMakeLists.txt include this file).
set(TIPUR_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused
                        -Woverloaded-virtual -Wnull-dereference -Wformat=2)
