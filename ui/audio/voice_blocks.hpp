#pragma once
// Voice recipes of the fast path rendered over a run of frames: the curves
// that depend only on the voice time (envelopes, cutoffs, filter
// coefficients, oscillator sines) four frames at a time, the phases and
// filters frame by frame. A run of one frame gives the same bits as the
// same frame inside a longer run.
#include "ui/audio/engine_state.hpp"

namespace talvo {

// Whether `kind` has a recipe here.
bool has_voice_block(VoiceKind kind);

// `count` samples (1 to `render_block_frames`) of the voice at times
// `time[0..count)` with noise values `noise[0..count)`, into `out`.
void render_voice_run(Voice& voice, const f32* time, const f32* noise, usize count, f32 sr, f32 dt, f32* out);

}  // namespace talvo
