#pragma once
// An output host without a sound card: its stream calls the data callback
// only when asked, on the caller's thread. Used by tests, the benchmark
// and the WAV writer; failures can be scripted at every step.
#include <optional>
#include <vector>

#include "ui/audio/output_device.hpp"

namespace talvo {

struct TestOutputScript {
  bool has_device = true;
  std::optional<std::string> config_error;
  std::optional<std::string> build_error;
  std::optional<std::string> play_error;
  OutputConfig config;
};

class TestOutputStream final : public OutputStream {
 public:
  TestOutputStream(OutputConfig config, AudioDataCallback data, AudioErrorCallback error, std::optional<std::string> play_error)
      : config_(std::move(config)), data_(std::move(data)), error_(std::move(error)), play_error_(std::move(play_error)) {}

  Result<void> play() override {
    if (play_error_) return make_error(*play_error_);
    playing_ = true;
    return {};
  }
  u32 device_id() const override { return 1; }
  void report_error(std::string_view error) override {
    if (error_) error_(error);
  }

  const OutputConfig& config() const { return config_; }
  bool playing() const { return playing_; }
  // Runs one data callback on `buffer` (n samples of the stream's format).
  void run_callback(void* buffer, usize n) { data_(buffer, n); }
  // Runs one callback of `n` samples and returns them as floats in [-1, 1].
  std::vector<f32> render(usize n);

 private:
  OutputConfig config_;
  AudioDataCallback data_;
  AudioErrorCallback error_;
  std::optional<std::string> play_error_;
  bool playing_ = false;
};

class TestAudioHost final : public AudioHost {
 public:
  explicit TestAudioHost(TestOutputScript script = {}) : script_(std::move(script)) {}
  std::unique_ptr<OutputDevice> default_output_device() override;

 private:
  TestOutputScript script_;
};

}  // namespace talvo
