#include "platform/sound/console_speaker.hpp"

#include <linux/kd.h>
#include <sys/ioctl.h>

namespace tipur::platform::sound {

bool console_speaker_usable(int fd) noexcept {
    if (fd < 0) return false;
    // Only a virtual console answers KDGETMODE; a pseudo-terminal, a pipe or
    // a serial line does not. The speaker itself may still be refused (the
    // console is not this process's own), so it is tried with silence.
    int mode = 0;
    if (ioctl(fd, KDGETMODE, &mode) != 0) return false;
    return sound_console_speaker(fd, 0);
}

bool sound_console_speaker(int fd, std::uint16_t divisor) noexcept {
    return ioctl(fd, KIOCSOUND, static_cast<unsigned long>(divisor)) == 0;
}

}  // namespace tipur::platform::sound
