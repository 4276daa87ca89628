/*
 * Connects the synthesiser to the default output device. Starting builds a callback state around
 * an engine and the scene block, then opens and plays a stream whose callback renders in the
 * device's sample format. Sound events go into that same block from the caller's side. A failed
 * start comes back as text, which ends up in the status line, and leaves the engine without a
 * stream but still able to take events.
 */
#include "ui/audio/engine.hpp"

#include <fmt/format.h>

namespace talvo {

namespace {

// The scratch buffer grows only when a callback asks for more than any
// before it; sized up front this never happens in steady operation.
f32* render_to_scratch(AudioCallbackState& s, usize n) {
  if (s.scratch.size() < n) s.scratch.resize(n, 0.0f);
  render_audio(*s.engine, s.scratch.data(), n, s.channels);
  return s.scratch.data();
}

// NaN fails both comparisons and passes through, so the converters test for it first; casting it
// to an integer would be undefined.
f32 clamp_unit(f32 x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace

// Truncates toward zero and scales by 32767 on both sides, so -1 gives -32767 and -32768 never
// occurs.
i16 sample_to_i16(f32 x) { return std::isnan(x) ? i16{0} : static_cast<i16>(clamp_unit(x) * 32767.0f); }
// Maps -1 to 0, 0 to 32767 (32767.5 truncated) and 1 to 65535.
u16 sample_to_u16(f32 x) {
  return std::isnan(x) ? u16{0} : static_cast<u16>((clamp_unit(x) * 0.5f + 0.5f) * 65535.0f);
}

void write_audio_f32(AudioCallbackState& s, f32* data, usize n) { render_audio(*s.engine, data, n, s.channels); }

void write_audio_i16(AudioCallbackState& s, i16* data, usize n) {
  const f32* src = render_to_scratch(s, n);
  for (usize i = 0; i < n; ++i) data[i] = sample_to_i16(src[i]);
}

void write_audio_u16(AudioCallbackState& s, u16* data, usize n) {
  const f32* src = render_to_scratch(s, n);
  for (usize i = 0; i < n; ++i) data[i] = sample_to_u16(src[i]);
}

void audio_stream_error_callback(std::atomic<bool>& fault_flag, std::string_view error, std::FILE* out) {
  // The exchange returns the old value, so only the first error prints, even if several arrive at
  // once.
  if (fault_flag.exchange(true)) return;
  const std::string line = fmt::format("TALVO_AUDIO_DSP // stream fault (silenced): {}\n", error);
  std::fputs(line.c_str(), out);
  std::fflush(out);
}

std::expected<StartedAudio, std::string> start_audio_engine(AudioHost& host, std::shared_ptr<AudioSceneBlock> block) {
  std::unique_ptr<OutputDevice> device = host.default_output_device();
  if (!device) return std::unexpected("no default output audio device");
  auto config = device->default_output_config();
  if (!config) return std::unexpected(fmt::format("output config unavailable: {}", config.error().to_string()));

  const u16 channels = std::max<u16>(config->channels, 1);
  auto state = std::make_shared<AudioCallbackState>();
  state->engine = EngineState::create(config->sample_rate, std::move(block), game_audio_world_rules());
  state->channels = channels;

  AudioDataCallback data;
  const char* kind = "f32";
  switch (config->format) {
    case SampleFormat::f32:
      // The lambda shares ownership of the state, which keeps the engine and scratch alive for as
      // long as the callback exists.
      data = [state](void* p, usize n) { write_audio_f32(*state, static_cast<f32*>(p), n); };
      break;
    case SampleFormat::i16:
      kind = "i16";
      // Sized before the stream starts, so the callback allocates only if it asks for more than
      // this: a 1024-sample buffer still gets 4096.
      state->scratch.assign(std::max<usize>(4096, config->buffer_samples), 0.0f);
      data = [state](void* p, usize n) { write_audio_i16(*state, static_cast<i16*>(p), n); };
      break;
    case SampleFormat::u16:
      kind = "u16";
      state->scratch.assign(std::max<usize>(4096, config->buffer_samples), 0.0f);
      data = [state](void* p, usize n) { write_audio_u16(*state, static_cast<u16*>(p), n); };
      break;
    case SampleFormat::other:
      return std::unexpected(fmt::format("unsupported sample format {}", config->format_name));
  }

  auto fault = std::make_shared<std::atomic<bool>>(false);
  AudioErrorCallback on_error = [fault](std::string_view e) { audio_stream_error_callback(*fault, e); };
  auto stream = device->build_output_stream(*config, std::move(data), std::move(on_error));
  if (!stream) return std::unexpected(fmt::format("build {} stream failed: {}", kind, stream.error().to_string()));
  // On failure the local stream is destroyed on return, and its callbacks go with it.
  if (auto played = (*stream)->play(); !played) {
    return std::unexpected(fmt::format("play stream failed: {}", played.error().to_string()));
  }
  return StartedAudio{std::move(*stream), config->sample_rate, channels};
}

std::string audio_status_line(const std::expected<StartedAudio, std::string>& started) {
  if (started) {
    return fmt::format("AUDIO_DSP // ZERO-ASSET 3D ENGINE ONLINE ({} Hz, {}CH)", started->sample_rate,
                       started->channels);
  }
  return fmt::format("AUDIO_DSP // SILENT FALLBACK ({})", started.error());
}

AudioEngineStart create_audio_engine(AudioHost& host, std::shared_ptr<AudioSceneBlock> block) {
  AudioEngineStart out;
  // Copied before the move below, so the block is kept even when the start fails.
  out.engine.block = block;
  auto started = start_audio_engine(host, std::move(block));
  out.status_line = audio_status_line(started);
  if (started) out.engine.stream = std::move(started->stream);
  return out;
}

// Needs `engine.block` to be set, but not a stream.
void push_audio_event(AudioEngine& engine, const SoundEvent& event) {
  push_audio_event(*engine.block, engine.next_event, event);
}

// Returns true only if the removed device is the one in use; the stream object stays in the
// engine.
bool notify_audio_device_removed(AudioEngine& engine, u32 device_id) {
  if (!engine.stream || engine.stream->device_id() != device_id) return false;
  engine.stream->report_error("audio device removed");
  return true;
}

}  // namespace talvo
