/*
 * Turns the positions of a listener and an emitter into left and right gains and a brightness:
 * horizontal direction sets the pan, distance sets the level and the dulling.
 */
#include "ui/audio/dsp.hpp"

namespace talvo {

namespace {
bool finite3(Vec3f v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

Spatial spatialize_source(Vec3f listener, Vec3f right, Vec3f emitter, f32 near, f32 far) {
  if (!(far > 0.0f) || !finite3(listener) || !finite3(emitter)) return {0.0f, 0.0f, 0.0f};
  const f32 dx = emitter.x - listener.x;
  const f32 dy = emitter.y - listener.y;
  const f32 dz = emitter.z - listener.z;
  const f32 r = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!std::isfinite(r) || r >= far) return {0.0f, 0.0f, 0.0f};

  // The centre, with equal gains; it stays for an emitter straight above or below.
  f32 angle = pi_f / 4.0f;
  const f32 h = std::sqrt(dx * dx + dz * dz);
  if (h > 0.0001f) {
    const f32 ux = dx / h;
    const f32 uz = dz / h;
    const f32 rl = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
    f32 nx = 1.0f;
    f32 nz = 0.0f;
    if (rl > 0.0001f && std::isfinite(rl)) {
      nx = right.x / rl;
      nz = right.z / rl;
    }
    const f32 lateral = ux * nx + uz * nz;
    // Pan narrows to the centre within 0.35 of the listener, so a close source does not flip
    // sides: fully right at 0.175 gives 0.45, not 0.9.
    const f32 pan = clampf(0.9f * lateral * std::min(1.0f, h / 0.35f), -0.9f, 0.9f);
    angle = (pan + 1.0f) * pi_f / 4.0f;
  }
  f32 w = 1.0f / (1.0f + std::pow(r / std::max(near, 0.1f), 1.35f));
  const f32 t = std::min(1.0f, r / far);
  // A smoothstep fade brings the gain to zero at `far`, so the cut-off there makes no jump.
  if (t > 0.72f) {
    const f32 s = clampf((t - 0.72f) / 0.28f, 0.0f, 1.0f);
    w = w * (1.0f - s * s * (3.0f - 2.0f * s));
  }
  const f32 brightness = clampf(1.0f - 0.88f * std::pow(t, 0.85f), 0.12f, 1.0f);
  return {std::cos(angle) * w, std::sin(angle) * w, brightness};
}

}  // namespace talvo
