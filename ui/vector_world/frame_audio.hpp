#pragma once
// The world frame's sound values into the shared audio block, and its sound
// cues into the event ring. UI thread only.
#include <optional>
#include <vector>

#include "client/world/world_effect.hpp"
#include "client/world/world_frame.hpp"
#include "ui/audio/engine.hpp"

namespace talvo {

// A cue as the audio ring takes it; none for a kind the engine does not know.
std::optional<SoundEvent> sound_event_from_cue(const WorldEffect& cue);

// Pushes each cue that maps to a sound event, in order.
void push_sound_cues(AudioEngine& engine, const std::vector<WorldEffect>& cues);

// Copies the listener, body motion, skiff factors, depth, sandworm rumble,
// flags and the first `source_count` sources into the block: a value that is
// not finite becomes 0, the two skiff factors are held to 0..1 and the depth
// to at least 0. The frame's cues go to the ring when `world_sounds_play`,
// else they are dropped. The frame's effect list is emptied either way.
void feed_world_audio(AudioEngine& engine, WorldFrameOutput& out, bool world_sounds_play);

}  // namespace talvo
