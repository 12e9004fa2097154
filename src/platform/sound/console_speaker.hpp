// The PC speaker of a Linux virtual console, driven by the console's
// KIOCSOUND ioctl, which takes the same timer divisor as the PC's timer.
#pragma once

#include <cstdint>

namespace tipur::platform::sound {

// Whether `fd` is a Linux virtual console whose speaker this process may use.
// Probing stores divisor 0, which silences a speaker that sounds.
bool console_speaker_usable(int fd) noexcept;

// Sounds 1193181 / divisor Hz on the speaker of console `fd`, or silences it
// (0). Async-signal-safe (one ioctl); false when the console refused it.
bool sound_console_speaker(int fd, std::uint16_t divisor) noexcept;

}  // namespace tipur::platform::sound
