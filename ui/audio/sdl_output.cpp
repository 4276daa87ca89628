#include "ui/audio/sdl_output.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>
#include <utility>

namespace talvo {

namespace {

struct SdlAudioSubsystem {
  bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  ~SdlAudioSubsystem() {
    if (ok) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
};

// Reached by SDL's audio thread through the device's userdata pointer.
struct SdlCallbackSlot {
  AudioDataCallback data;
  usize bytes_per_sample = 4;
  u8 silence = 0;
};

void SDLCALL sdl_audio_trampoline(void* userdata, Uint8* stream, int len) {
  auto* slot = static_cast<SdlCallbackSlot*>(userdata);
  if (len <= 0) return;
  if (!slot->data) {
    std::memset(stream, slot->silence, static_cast<usize>(len));
    return;
  }
  slot->data(stream, static_cast<usize>(len) / slot->bytes_per_sample);
}

const char* sdl_format_name(SDL_AudioFormat f) {
  switch (f) {
    case AUDIO_U8: return "U8";
    case AUDIO_S8: return "S8";
    case AUDIO_U16LSB: return "U16LSB";
    case AUDIO_S16LSB: return "S16LSB";
    case AUDIO_U16MSB: return "U16MSB";
    case AUDIO_S16MSB: return "S16MSB";
    case AUDIO_S32LSB: return "S32LSB";
    case AUDIO_S32MSB: return "S32MSB";
    case AUDIO_F32LSB: return "F32LSB";
    case AUDIO_F32MSB: return "F32MSB";
    default: return "unknown";
  }
}

class SdlOutputStream final : public OutputStream {
 public:
  SdlOutputStream(std::shared_ptr<SdlAudioSubsystem> sub, SDL_AudioDeviceID id, std::unique_ptr<SdlCallbackSlot> slot,
                  AudioErrorCallback error)
      : sub_(std::move(sub)), id_(id), slot_(std::move(slot)), error_(std::move(error)) {}
  ~SdlOutputStream() override { SDL_CloseAudioDevice(id_); }  // waits for a running callback

  Result<void> play() override {
    SDL_PauseAudioDevice(id_, 0);
    if (SDL_GetAudioDeviceStatus(id_) != SDL_AUDIO_PLAYING) return make_error(SDL_GetError());
    return {};
  }
  u32 device_id() const override { return id_; }
  void report_error(std::string_view error) override {
    if (error_) error_(error);
  }

 private:
  std::shared_ptr<SdlAudioSubsystem> sub_;
  SDL_AudioDeviceID id_;
  std::unique_ptr<SdlCallbackSlot> slot_;
  AudioErrorCallback error_;
};

class SdlOutputDevice final : public OutputDevice {
 public:
  explicit SdlOutputDevice(std::shared_ptr<SdlAudioSubsystem> sub) : sub_(std::move(sub)) {}
  ~SdlOutputDevice() override {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
  }

  // Opens the default device, paused, and reports the format it granted;
  // a failed open is reported as it was rather than tried again.
  Result<OutputConfig> default_output_config() override {
    if (id_ != 0) return config_;
    if (open_failed_) return std::unexpected(*open_failed_);
    SDL_AudioSpec desired{};
    char* name = nullptr;
    if (SDL_GetDefaultAudioInfo(&name, &desired, 0) == 0) {
      SDL_free(name);
    } else {
      // Drivers without a notion of a preferred format take ours.
      desired.freq = 48000;
      desired.format = AUDIO_F32SYS;
      desired.channels = 2;
    }
    desired.samples = sdl_audio_buffer_frames;
    desired.callback = sdl_audio_trampoline;
    desired.userdata = slot_.get();
    SDL_AudioSpec obtained{};
    id_ = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (id_ == 0) {
      open_failed_ = make_error(SDL_GetError()).error();
      return std::unexpected(*open_failed_);
    }

    config_.sample_rate = static_cast<u32>(std::max(obtained.freq, 0));
    config_.channels = obtained.channels;
    config_.format_name = sdl_format_name(obtained.format);
    config_.buffer_samples = static_cast<usize>(obtained.samples) * std::max<u16>(obtained.channels, 1);
    slot_->silence = obtained.silence;
    if (obtained.format == AUDIO_F32SYS) {
      config_.format = SampleFormat::f32;
      slot_->bytes_per_sample = 4;
    } else if (obtained.format == AUDIO_S16SYS) {
      config_.format = SampleFormat::i16;
      slot_->bytes_per_sample = 2;
    } else if (obtained.format == AUDIO_U16SYS) {
      config_.format = SampleFormat::u16;
      slot_->bytes_per_sample = 2;
    } else {
      config_.format = SampleFormat::other;
    }
    return config_;
  }

  Result<std::unique_ptr<OutputStream>> build_output_stream(const OutputConfig&, AudioDataCallback data,
                                                            AudioErrorCallback error) override {
    if (id_ == 0) {
      auto opened = default_output_config();
      if (!opened) return std::unexpected(opened.error());
    }
    // The device is still paused: no callback runs while the slot is set.
    SDL_LockAudioDevice(id_);
    slot_->data = std::move(data);
    SDL_UnlockAudioDevice(id_);
    const SDL_AudioDeviceID id = std::exchange(id_, 0);
    return std::make_unique<SdlOutputStream>(sub_, id, std::move(slot_), std::move(error));
  }

 private:
  std::shared_ptr<SdlAudioSubsystem> sub_;
  std::unique_ptr<SdlCallbackSlot> slot_ = std::make_unique<SdlCallbackSlot>();
  SDL_AudioDeviceID id_ = 0;
  OutputConfig config_;
  std::optional<Error> open_failed_;
};

// The default device as the host's thread opened it (paused): none when no
// audio driver started.
struct OpenedDefault {
  std::shared_ptr<SdlAudioSubsystem> held;
  std::unique_ptr<SdlOutputDevice> device;
};

OpenedDefault open_default_device() {
  OpenedDefault out;
  out.held = std::make_shared<SdlAudioSubsystem>();
  if (!out.held->ok) return {};
  out.device = std::make_unique<SdlOutputDevice>(out.held);
  (void)out.device->default_output_config();  // kept, and given to the engine when it asks
  return out;
}

// SDL's audio subsystem lives as long as the devices and streams made from
// it, and the host's own hold until release_unused. In the silent fallback
// only that hold is left, and letting go of it shuts the driver down: ALSA's
// hotplug thread would otherwise rescan every card and its configuration
// (about 200 file opens every 5 s) for the rest of the run. The shutdown
// waits for that thread, which sleeps 100 ms at a time, so the window lets
// go after its first frame rather than before it.
//
// The host starts the driver and opens the default device on a thread of its
// own as soon as it is made (a sound server's socket, ALSA's configuration:
// milliseconds), and the first ask for the default device waits for it.
class SdlAudioHost final : public AudioHost {
 public:
  SdlAudioHost() {
    try {
      opening_ = std::async(std::launch::async, [] {
        OpenedDefault opened = open_default_device();
        SDL_TLSCleanup();  // SDL frees a thread's error text itself only on threads it made
        return opened;
      });
    } catch (const std::system_error&) {
      // No thread to spare: the first ask opens the device itself.
    }
  }

  std::unique_ptr<OutputDevice> default_output_device() override {
    if (opening_.valid()) {
      OpenedDefault opened = opening_.get();
      held_ = std::move(opened.held);
      return std::move(opened.device);
    }
    if (!held_) held_ = std::make_shared<SdlAudioSubsystem>();
    if (!held_->ok) {
      held_.reset();
      return nullptr;
    }
    return std::make_unique<SdlOutputDevice>(held_);
  }
  void release_unused() override { held_.reset(); }

 private:
  std::shared_ptr<SdlAudioSubsystem> held_;
  std::future<OpenedDefault> opening_;  // dropped first: waits for the thread
};

}  // namespace

std::unique_ptr<AudioHost> make_sdl_audio_host() { return std::make_unique<SdlAudioHost>(); }

}  // namespace talvo
