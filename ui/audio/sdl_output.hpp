#pragma once
// SDL2 audio behind the output-device interface. The device is opened
// paused with SDL_AUDIO_ALLOW_ANY_CHANGE so the stream runs in whatever
// format the device prefers; SDL reports no stream errors of its own, so a
// removed device is reported by the UI thread (notify_audio_device_removed).
#include "ui/audio/output_device.hpp"

namespace talvo {

// Frames per device buffer that the SDL stream asks for.
inline constexpr u16 sdl_audio_buffer_frames = 1024;

// Initialises SDL's audio subsystem for as long as it or anything it made
// lives; without a usable driver it has no default device.
std::unique_ptr<AudioHost> make_sdl_audio_host();

}  // namespace talvo
