#pragma once
// The baked font atlas as plain data: taken from a built ImFontAtlas, put
// back into an empty one, and kept in a file so that later starts skip the
// bake (several hundred milliseconds with the Japanese range).
//
// [SECTION] Snapshot
// [SECTION] Cache file
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "base/blake3.hpp"
#include "base/error.hpp"
#include "base/types.hpp"

namespace talvo {

// [SECTION] Snapshot

struct AtlasGlyph {
  u32 codepoint = 0;
  bool colored = false, visible = false;
  f32 advance_x = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0, u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  bool operator==(const AtlasGlyph&) const = default;
};

struct AtlasFont {
  f32 size = 0, ascent = 0, descent = 0;
  u16 fallback_char = 0, ellipsis_char = 0, dot_char = 0;
  std::vector<AtlasGlyph> glyphs;
  bool operator==(const AtlasFont&) const = default;
};

// The atlas's own rectangles (white pixel, mouse cursors, line textures).
struct AtlasRect {
  u16 width = 0, height = 0, x = 0, y = 0;
  bool operator==(const AtlasRect&) const = default;
};

inline constexpr std::size_t kAtlasLineUvCount = IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1;

struct AtlasSnapshot {
  i32 width = 0, height = 0;
  i32 flags = 0, glyph_padding = 0;
  std::array<f32, 2> uv_scale{}, uv_white{};
  std::array<std::array<f32, 4>, kAtlasLineUvCount> uv_lines{};
  i32 pack_id_cursors = -1, pack_id_lines = -1;
  std::vector<AtlasRect> rects;
  std::vector<AtlasFont> fonts;  // in the atlas's order
  std::vector<u8> alpha8;        // width * height coverage bytes
  bool operator==(const AtlasSnapshot&) const = default;
};

// Of a built atlas (its 8-bit pixels present). Glyph rectangles that custom
// code added to a font are not carried.
AtlasSnapshot snapshot_atlas(const ImFontAtlas& atlas);

// Clears the atlas, then makes it the built atlas the snapshot describes:
// the same pixels, fonts, glyphs and lookup tables. It holds no font input
// afterwards, so it must not be built again.
void restore_atlas(ImFontAtlas& atlas, const AtlasSnapshot& snapshot);

// A restore done in two steps, the first of which needs no ImGui context
// and so may run off the UI thread: the pixels are copied into ImGui's
// allocator and each font is made with its lookup tables; installing them
// in the context's atlas then moves pointers only. What was not installed
// is freed with this.
class PreparedAtlas {
 public:
  explicit PreparedAtlas(const AtlasSnapshot& snapshot);
  ~PreparedAtlas();
  PreparedAtlas(PreparedAtlas&& other) noexcept;
  PreparedAtlas& operator=(PreparedAtlas&&) = delete;
  PreparedAtlas(const PreparedAtlas&) = delete;
  PreparedAtlas& operator=(const PreparedAtlas&) = delete;

  // restore_atlas's result; this is left empty.
  void install(ImFontAtlas& atlas);

 private:
  AtlasSnapshot head_;  // the snapshot without its pixels and glyphs
  unsigned char* pixels_ = nullptr;
  std::vector<ImFont*> fonts_;
};

// Atlases baked apart (a thread each) as one: their pixels one under
// another, their fonts in order, each glyph's texture coordinates moved to
// where its pixels went. The atlas's own rectangles and texture coordinates
// (white pixel, cursors, lines) are the first part's.
AtlasSnapshot stack_atlases(std::span<const AtlasSnapshot> parts);

// [SECTION] Cache file

// Magic, format version, the key (a hash of everything the bake used), the
// identity of the font files it was baked from (see atlas_cache_keys), the
// payload and a hash of the payload.
std::string encode_atlas_cache(const Blake3Hash& key, const AtlasSnapshot& snapshot,
                               const Blake3Hash& font_identity = {});

// The key and the font files' identity a cache file was written with, read
// without checking the rest: a start whose font files have that identity
// takes the key from here instead of hashing the font bytes. None for what is
// no cache file of this format. An identity of all zeros stands for none.
struct AtlasCacheKeys {
  Blake3Hash key{};
  Blake3Hash font_identity{};
};
std::optional<AtlasCacheKeys> atlas_cache_keys(std::span<const u8> bytes);

// The snapshot, or why the file cannot be used: another key ("stale"), a
// payload that does not hash to its stored hash, or values out of range
// ("damaged"). Never trusts a count or a size before checking it against
// the bytes present.
Result<AtlasSnapshot> decode_atlas_cache(std::span<const u8> bytes, const Blake3Hash& key);

}  // namespace talvo
