// Block recipes of the costliest voice kinds for the fast path. Each runs
// in passes over the run: curves of the voice time a vector of frames at a
// time, the phase accumulators frame by frame, the oscillator sines a
// vector at a time again, then the filters and the mix frame by frame. The
// formulas are those of voices.cpp; only the evaluation of the curves
// differs, within the bounds the scene tests hold the fast path to.
//
// The recipes are built twice: four lanes for any x86-64 processor, and
// eight lanes for one with AVX2, chosen at run time. A lane does the same
// operations either way, so both give the same bits.
//
// Index:
//   [SECTION] Runs
//   [SECTION] Recipes (voice_block_recipes.inc, once per width)
//   [SECTION] Dispatch
#include "ui/audio/voice_blocks.hpp"

#include <immintrin.h>

#include <cmath>

#include "ui/audio/bell_partials.hpp"
#include "ui/audio/lanes.hpp"

namespace talvo {

namespace {

using lanes::Coefficients;
using lanes::FixedCoefficients;
using lanes::step;
using lanes::Svf;

// [SECTION] Runs

// Eight lanes at most, over runs of at most a render block.
constexpr usize run_capacity = render_block_frames + 8;

// The run's times and noise values, padded with the last frame to a whole
// number of vectors of `lanes` frames.
struct Run {
  alignas(32) f32 t[run_capacity];
  alignas(32) f32 n[run_capacity];
  usize count = 0;
  usize padded = 0;
  Run(const f32* time, const f32* noise, usize frames, usize lanes)
      : count(frames), padded((frames + lanes - 1) / lanes * lanes) {
    for (usize f = 0; f < frames; ++f) {
      t[f] = time[f];
      n[f] = noise[f];
    }
    for (usize f = frames; f < padded; ++f) {
      t[f] = time[frames - 1];
      n[f] = noise[frames - 1];
    }
  }
};

using BlockRecipe = void (*)(Voice&, const Run&, f32, f32, f32*);

// [SECTION] Recipes

namespace four {
using V = lanes::F32x4;
#include "ui/audio/voice_block_recipes.inc"
}  // namespace four

#pragma GCC push_options
#pragma GCC target("avx2")
namespace eight {
using V = lanes::F32x8;
#include "ui/audio/voice_block_recipes.inc"
}  // namespace eight
#pragma GCC pop_options

// [SECTION] Dispatch

// Runs shorter than this (the frame-by-frame steps among them) take four lanes.
constexpr usize eight_lanes_from = 8;

// Read once at load time, so the audio thread never waits on a first-use guard.
const bool has_eight_lanes = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace

bool has_voice_block(VoiceKind kind) { return four::block_recipe(kind) != nullptr; }

void render_voice_run(Voice& voice, const f32* time, const f32* noise, usize count, f32 sr, f32 dt, f32* out) {
  if (count >= eight_lanes_from && has_eight_lanes) {
    const Run run(time, noise, count, 8);
    eight::block_recipe(voice.kind)(voice, run, sr, dt, out);
  } else {
    const Run run(time, noise, count, 4);
    four::block_recipe(voice.kind)(voice, run, sr, dt, out);
  }
}

}  // namespace talvo
