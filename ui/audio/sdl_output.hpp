#pragma once
// SDL2 audio behind the output-device interface. The device is opened
// paused with SDL_AUDIO_ALLOW_ANY_CHANGE so the stream runs in whatever
// format the device prefers; SDL reports no stream errors of its own, so a
// removed device is reported by the UI thread (notify_audio_device_removed).
#include "ui/audio/output_device.hpp"

namespace talvo {

// Frames per device buffer that the SDL stream asks for.
inline constexpr u16 sdl_audio_buffer_frames = 1024;

// SDL's audio subsystem runs while a device or stream made by the host
// lives, and not beyond: a failed start leaves no driver behind. Without a
// usable driver the host has no default device. The host starts the driver
// and opens the default device on a thread of its own when it is made, so
// SDL's video must be up by then, and the calling thread must set no SDL
// hint until the first ask for the device: SDL's hint list has no lock.
std::unique_ptr<AudioHost> make_sdl_audio_host();

}  // namespace talvo
