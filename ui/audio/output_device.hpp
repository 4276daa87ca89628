#pragma once
// The small interface the engine needs from an audio output library: a
// default output device, its configuration, and one stream whose data
// callback runs on the library's audio thread. SDL2 is one implementation
// (sdl_output.hpp); the test host calls the callback directly.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/types.hpp"
#include "ui/audio/audio_types.hpp"

namespace talvo {

enum class SampleFormat : u8 { f32, i16, u16, other };

struct OutputConfig {
  u32 sample_rate = 48000;
  u16 channels = 2;
  SampleFormat format = SampleFormat::f32;
  std::string format_name = "f32";  // as the library names it
  // Samples (all channels) the device asks for per callback at most, when
  // it says so; the 16-bit scratch buffer is sized for it up front.
  usize buffer_samples = 0;
};

// Data callback: `data` holds `n` interleaved samples in the stream's format.
using AudioDataCallback = std::function<void(void* data, usize n)>;
using AudioErrorCallback = std::function<void(std::string_view error)>;

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Starts the callbacks.
  virtual Result<void> play() = 0;
  // The library's id of the device the stream plays on.
  virtual u32 device_id() const = 0;
  // Reports a fault of the stream to its error callback (the SDL backend
  // learns of a removed device only on the UI thread).
  virtual void report_error(std::string_view error) = 0;
};

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  virtual Result<OutputConfig> default_output_config() = 0;
  virtual Result<std::unique_ptr<OutputStream>> build_output_stream(const OutputConfig& config,
                                                                    AudioDataCallback data,
                                                                    AudioErrorCallback error) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // None when the host has no output device.
  virtual std::unique_ptr<OutputDevice> default_output_device() = 0;
  // Lets go of a driver that no device or stream uses any more; the window
  // calls it after each frame. Shutting a driver down can wait out its
  // device thread's sleep, which the first frame should not.
  virtual void release_unused() {}
};

}  // namespace talvo
