/*
 * Turns encoded image bytes into tightly packed RGBA pixels and resamples such images. A resize
 * first works out, for each output column and row, which source samples contribute and with what
 * weight. It then filters rows into a floating-point buffer and columns out of that buffer. Both
 * passes work on premultiplied values, so alpha is multiplied in before the first and divided out
 * after the second.
 */
#include "ui/shell/image.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#define STBI_NO_STDIO
#include <stb_image.h>

namespace talvo {

Result<RgbaImage> decode_image(std::span<const unsigned char> bytes) {
  int w = 0, h = 0, channels = 0;
  // stb takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return make_error("image too large");
  // The final 4 makes stb expand every format to four channels, which the copy of w * h * 4 bytes
  // relies on; `channels` only receives the file's own count.
  stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (data == nullptr) return make_error(std::string("image decode failed: ") + stbi_failure_reason());
  RgbaImage img;
  img.width = static_cast<u32>(w);
  img.height = static_cast<u32>(h);
  img.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(data);
  return img;
}

namespace {

// sinc(x) * sinc(x / 3), multiplied out. Zero has its own case because the quotient would be 0 / 0
// there.
f64 lanczos3(f64 x) {
  constexpr f64 a = 3.0;
  if (x == 0.0) return 1.0;
  if (x <= -a || x >= a) return 0.0;
  const f64 px = std::numbers::pi * x;
  return a * std::sin(px) * std::sin(px / a) / (px * px);
}

// One output sample's source taps along an axis.
struct Taps {
  // May be negative, and the taps may run past the last sample; the resize clamps the indices.
  i64 first = 0;
  std::vector<f64> weights;
};

std::vector<Taps> make_taps(u32 src_len, u32 dst_len) {
  std::vector<Taps> out(dst_len);
  const f64 scale = static_cast<f64>(src_len) / dst_len;
  // Shrinking 256 to 64 gives scale 4: the taps reach 12 source pixels each way, and dividing by
  // stretch brings that back to the kernel's 3. Enlarging keeps radius 3.
  const f64 support = 3.0 * std::max(scale, 1.0);
  const f64 stretch = std::max(scale, 1.0);
  for (u32 i = 0; i < dst_len; ++i) {
    // Pixel centres lie at half positions: for 4 to 2, output 0 is centred at 1.0, between source
    // pixels 0 and 1.
    const f64 centre = (i + 0.5) * scale;
    const i64 lo = static_cast<i64>(std::floor(centre - support));
    const i64 hi = static_cast<i64>(std::ceil(centre + support));
    Taps& t = out[i];
    t.first = lo;
    f64 sum = 0.0;
    for (i64 s = lo; s <= hi; ++s) {
      const f64 w = lanczos3((s + 0.5 - centre) / stretch);
      t.weights.push_back(w);
      sum += w;
    }
    // Weights that sum to 1 keep a flat colour flat.
    if (sum != 0.0)
      for (f64& w : t.weights) w /= sum;
  }
  return out;
}

}  // namespace

RgbaImage resize_lanczos3(const RgbaImage& src, u32 width, u32 height) {
  RgbaImage dst;
  dst.width = width;
  dst.height = height;
  dst.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  // Besides having nothing to filter, an empty source must not reach clamp_index, where len - 1
  // would wrap.
  if (src.width == 0 || src.height == 0 || width == 0 || height == 0) return dst;

  auto clamp_index = [](i64 v, u32 len) { return static_cast<std::size_t>(std::clamp<i64>(v, 0, len - 1)); };
  // Each output column's source offsets, edge-clamped once.
  const std::vector<Taps> xt = make_taps(src.width, width);
  std::vector<std::vector<std::size_t>> xt_at(width);
  for (u32 x = 0; x < width; ++x)
    for (std::size_t k = 0; k < xt[x].weights.size(); ++k)
      xt_at[x].push_back(clamp_index(xt[x].first + static_cast<i64>(k), src.width) * 4);

  // Horizontal pass over one premultiplied source row at a time: a whole
  // premultiplied copy of a large source is megabytes of fresh pages, which
  // a fresh process pays for in page faults.
  std::vector<f64> pre(static_cast<std::size_t>(src.width) * 4);
  // Already the output's width, but still the source's height.
  std::vector<f64> rows(static_cast<std::size_t>(width) * src.height * 4);
  for (u32 y = 0; y < src.height; ++y) {
    const u8* in = src.pixels.data() + static_cast<std::size_t>(y) * src.width * 4;
    for (std::size_t p = 0; p < src.width; ++p) {
      const f64 a = in[p * 4 + 3] / 255.0;
      for (int c = 0; c < 3; ++c) pre[p * 4 + c] = in[p * 4 + c] / 255.0 * a;
      pre[p * 4 + 3] = a;
    }
    for (u32 x = 0; x < width; ++x) {
      const std::vector<f64>& w = xt[x].weights;
      const std::vector<std::size_t>& at = xt_at[x];
      f64 acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < w.size(); ++k)
        for (int c = 0; c < 4; ++c) acc[c] += pre[at[k] + c] * w[k];
      const std::size_t dp = (static_cast<std::size_t>(y) * width + x) * 4;
      for (int c = 0; c < 4; ++c) rows[dp + c] = acc[c];
    }
  }

  const std::vector<Taps> yt = make_taps(src.height, height);
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x) {
      f64 acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < yt[y].weights.size(); ++k) {
        const std::size_t sp = (clamp_index(yt[y].first + static_cast<i64>(k), src.height) * width + x) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += rows[sp + c] * yt[y].weights[k];
      }
      const f64 a = std::clamp(acc[3], 0.0, 1.0);
      const std::size_t dp = (static_cast<std::size_t>(y) * width + x) * 4;
      for (int c = 0; c < 3; ++c) {
        // The kernel's negative lobes can overshoot, hence the clamps; fully transparent pixels
        // become black instead of dividing by zero.
        const f64 v = a > 0.0 ? std::clamp(acc[c] / a, 0.0, 1.0) : 0.0;
        dst.pixels[dp + c] = static_cast<u8>(std::lround(v * 255.0));
      }
      dst.pixels[dp + 3] = static_cast<u8>(std::lround(a * 255.0));
    }
  return dst;
}

}  // namespace talvo
