/*
 * Carries one script from host to device to stream: the device answers with the scripted error or
 * the config, and the play error travels on to the stream, which returns it from play().
 */
#include "ui/audio/test_output.hpp"

namespace talvo {

namespace {

class TestOutputDevice final : public OutputDevice {
 public:
  explicit TestOutputDevice(TestOutputScript script) : script_(std::move(script)) {}
  Result<OutputConfig> default_output_config() override {
    if (script_.config_error) return make_error(*script_.config_error);
    return script_.config;
  }
  Result<std::unique_ptr<OutputStream>> build_output_stream(const OutputConfig& config, AudioDataCallback data,
                                                            AudioErrorCallback error) override {
    if (script_.build_error) return make_error(*script_.build_error);
    return std::make_unique<TestOutputStream>(config, std::move(data), std::move(error), script_.play_error);
  }

 private:
  TestOutputScript script_;
};

}  // namespace

std::unique_ptr<OutputDevice> TestAudioHost::default_output_device() {
  if (!script_.has_device) return nullptr;
  // The device takes its own copy of the script, so it doesn't depend on the host staying alive.
  return std::make_unique<TestOutputDevice>(script_);
}

std::vector<f32> TestOutputStream::render(usize n) {
  std::vector<f32> out(n, 0.0f);
  switch (config_.format) {
    case SampleFormat::f32:
      run_callback(out.data(), n);
      break;
    case SampleFormat::i16: {
      std::vector<i16> raw(n, 0);
      run_callback(raw.data(), n);
      // 32767 maps to 1, while -32768 lands just past -1, at about -1.00003.
      for (usize i = 0; i < n; ++i) out[i] = static_cast<f32>(raw[i]) / 32767.0f;
      break;
    }
    case SampleFormat::u16: {
      std::vector<u16> raw(n, 0);
      run_callback(raw.data(), n);
      // Code 0 gives -1 and 65535 gives 1; the midpoint falls between two codes, so 32768 gives
      // about 0.000015.
      for (usize i = 0; i < n; ++i) out[i] = static_cast<f32>(raw[i]) / 32767.5f - 1.0f;
      break;
    }
    // No callback runs here, and the caller gets n zeros.
    case SampleFormat::other:
      break;
  }
  return out;
}

}  // namespace talvo
