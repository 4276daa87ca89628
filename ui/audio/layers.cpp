// Continuous layers: the per-callback scene update and the per-frame layer
// step with the smoothed scene values that the voices and the mix read.
#include "ui/audio/engine_state.hpp"

namespace talvo {

void init_layer_state(EngineState&) {}

void scene_update(EngineState& state, f32) {
  const SceneSnapshot& s = state.snap;
  SmoothedScene& t = state.smooth_target;
  t.in_world = s.scene_active ? 1.0f : 0.0f;
  t.unmute = s.muted ? 0.0f : 1.0f;
  t.hall = s.in_hall ? 1.0f : 0.0f;
  t.hut = 0.0f;
  t.cave = 0.0f;
  t.muffle = s.water_depth > 0.015f ? 1.0f : 0.0f;
}

StereoBus layer_step(EngineState& state) {
  const f32 dt = state.dt;
  SmoothedScene& v = state.smooth;
  const SmoothedScene& t = state.smooth_target;
  ramp_toward(v.in_world, t.in_world, dt / 0.15f);
  ramp_toward(v.unmute, t.unmute, dt / 0.012f);
  ramp_toward(v.hall, t.hall, dt / 0.18f);
  ramp_toward(v.hut, t.hut, dt / 0.18f);
  ramp_toward(v.cave, t.cave, dt / 0.18f);
  ramp_toward(v.muffle, t.muffle, dt / 0.045f);
  return {};
}

}  // namespace talvo
