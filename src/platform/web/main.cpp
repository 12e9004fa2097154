// The entry of the browser edition: the game on the page's terminal.
#include "platform/web/web_platform.hpp"
#include "shell/shell.hpp"

int main() {
    tipur::platform::WebPlatform platform;
    tipur::shell::run_program(platform);
}
