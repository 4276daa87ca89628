#pragma once
// The client's audio engine: the shared block, the producer counter of the
// event ring, and the output stream that renders from them. Without a
// device or stream the engine runs its silent fallback: same block, same
// ring, no stream.
#include <atomic>
#include <cstdio>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "ui/audio/engine_state.hpp"
#include "ui/audio/output_device.hpp"
#include "ui/audio/scene_block.hpp"

namespace talvo {

struct AudioEngine {
  std::unique_ptr<OutputStream> stream;  // none in the silent fallback
  std::shared_ptr<AudioSceneBlock> block;
  u64 next_event = 0;
};

struct StartedAudio {
  std::unique_ptr<OutputStream> stream;
  u32 sample_rate = 0;  // as the device reports it
  u16 channels = 1;     // at least 1
};

// Opens the default output device and starts the stream. On failure every
// engine resource and the block reference it held are released and the
// error text is returned.
std::expected<StartedAudio, std::string> start_audio_engine(AudioHost& host, std::shared_ptr<AudioSceneBlock> block);

// "AUDIO_DSP // ..." line for either outcome.
std::string audio_status_line(const std::expected<StartedAudio, std::string>& started);

struct AudioEngineStart {
  AudioEngine engine;
  std::string status_line;
};
// What the client constructor does: start the engine, keep the block in
// both outcomes, and return the status line to post.
AudioEngineStart create_audio_engine(AudioHost& host, std::shared_ptr<AudioSceneBlock> block);

// UI thread only.
void push_audio_event(AudioEngine& engine, const SoundEvent& event);

// The first fault of a stream prints one line to `out`; later ones are
// silent. The stream keeps running either way.
void audio_stream_error_callback(std::atomic<bool>& fault_flag, std::string_view error, std::FILE* out = stderr);

// The UI thread saw the output device `device_id` disappear: reports it as
// a fault of the engine's stream when that is the stream's device.
bool notify_audio_device_removed(AudioEngine& engine, u32 device_id);

// [SECTION] Data callback adapters

struct AudioCallbackState {
  std::unique_ptr<EngineState> engine;
  u16 channels = 1;
  std::vector<f32> scratch;  // 16-bit formats only
};

// Device sample of one rendered float: clamped to [-1, 1], truncated toward
// zero, NaN as 0.
i16 sample_to_i16(f32 x);
u16 sample_to_u16(f32 x);

void write_audio_f32(AudioCallbackState& state, f32* data, usize n);
void write_audio_i16(AudioCallbackState& state, i16* data, usize n);
void write_audio_u16(AudioCallbackState& state, u16* data, usize n);

}  // namespace talvo
