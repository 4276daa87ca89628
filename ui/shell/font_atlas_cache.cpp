/*
 * Copies a baked ImGui font atlas into plain data, puts such data back into a live atlas, and
 * turns it into cache file bytes and back. snapshot_atlas reads an ImFontAtlas into an
 * AtlasSnapshot; PreparedAtlas does the reverse in two steps, first building the ImGui objects and
 * then handing them over in install. stack_atlases joins several snapshots into one texture by
 * placing them below each other. encode_atlas_cache wraps the payload in a head and a trailing
 * hash, and decode_atlas_cache checks both before it parses and range-checks the payload. Writer
 * order and reader order together are the file format, so encode_payload and decode_payload must
 * change together.
 */
#include "ui/shell/font_atlas_cache.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace talvo {

// [SECTION] Snapshot

AtlasSnapshot snapshot_atlas(const ImFontAtlas& atlas) {
  AtlasSnapshot s;
  s.width = atlas.TexWidth;
  s.height = atlas.TexHeight;
  s.flags = atlas.Flags;
  s.glyph_padding = atlas.TexGlyphPadding;
  s.uv_scale = {atlas.TexUvScale.x, atlas.TexUvScale.y};
  s.uv_white = {atlas.TexUvWhitePixel.x, atlas.TexUvWhitePixel.y};
  for (std::size_t i = 0; i < kAtlasLineUvCount; ++i) {
    const ImVec4& v = atlas.TexUvLines[i];
    s.uv_lines[i] = {v.x, v.y, v.z, v.w};
  }
  s.pack_id_cursors = atlas.PackIdMouseCursors;
  s.pack_id_lines = atlas.PackIdLines;
  for (const ImFontAtlasCustomRect& r : atlas.CustomRects) s.rects.push_back({r.Width, r.Height, r.X, r.Y});
  // Fonts keep their order, so a font's index in the atlas is the same after a restore.
  for (const ImFont* font : atlas.Fonts) {
    AtlasFont f;
    f.size = font->FontSize;
    f.ascent = font->Ascent;
    f.descent = font->Descent;
    f.fallback_char = font->FallbackChar;
    f.ellipsis_char = font->EllipsisChar;
    f.dot_char = font->DotChar;
    f.glyphs.reserve(static_cast<std::size_t>(font->Glyphs.Size));
    for (const ImFontGlyph& g : font->Glyphs)
      f.glyphs.push_back({g.Codepoint, g.Colored != 0, g.Visible != 0, g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0,
                          g.U1, g.V1});
    s.fonts.push_back(std::move(f));
  }
  // An atlas without alpha pixels gives an empty alpha8; the sizes, rects and glyphs are copied
  // all the same.
  if (atlas.TexPixelsAlpha8 != nullptr && s.width > 0 && s.height > 0)
    s.alpha8.assign(atlas.TexPixelsAlpha8,
                    atlas.TexPixelsAlpha8 + static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height));
  return s;
}

// Allocates the pixels and fonts and builds the lookup tables without touching a live atlas, so
// install has only to hand things over. Until then this object owns them.
PreparedAtlas::PreparedAtlas(const AtlasSnapshot& s) {
  head_.width = s.width;
  head_.height = s.height;
  head_.flags = s.flags;
  head_.glyph_padding = s.glyph_padding;
  head_.uv_scale = s.uv_scale;
  head_.uv_white = s.uv_white;
  head_.uv_lines = s.uv_lines;
  head_.pack_id_cursors = s.pack_id_cursors;
  head_.pack_id_lines = s.pack_id_lines;
  head_.rects = s.rects;
  // ImGui frees the pixels with IM_FREE.
  pixels_ = static_cast<unsigned char*>(IM_ALLOC(std::max<std::size_t>(s.alpha8.size(), 1)));
  std::memcpy(pixels_, s.alpha8.data(), s.alpha8.size());
  fonts_.reserve(s.fonts.size());
  for (const AtlasFont& f : s.fonts) {
    ImFont* font = IM_NEW(ImFont)();
    fonts_.push_back(font);
    font->FontSize = f.size;
    font->Ascent = f.ascent;
    font->Descent = f.descent;
    font->FallbackChar = f.fallback_char;
    font->EllipsisChar = f.ellipsis_char;
    font->DotChar = f.dot_char;
    // ImVector::resize does not initialise new elements, so the loop below has to set every glyph
    // field.
    font->Glyphs.resize(static_cast<int>(f.glyphs.size()));
    for (std::size_t i = 0; i < f.glyphs.size(); ++i) {
      const AtlasGlyph& a = f.glyphs[i];
      ImFontGlyph& g = font->Glyphs[static_cast<int>(i)];
      g.Codepoint = a.codepoint;
      g.Colored = a.colored ? 1 : 0;
      g.Visible = a.visible ? 1 : 0;
      g.AdvanceX = a.advance_x;
      g.X0 = a.x0, g.Y0 = a.y0, g.X1 = a.x1, g.Y1 = a.y1;
      g.U0 = a.u0, g.V0 = a.v0, g.U1 = a.u1, g.V1 = a.v1;
    }
    // The code point index is not part of the snapshot and is derived here, so the glyphs and the
    // fallback character must be set before this call.
    font->BuildLookupTable();  // reads the font alone
  }
}

// Frees only what install or a move has not taken: both leave a null pixel pointer and an empty
// font list behind.
PreparedAtlas::~PreparedAtlas() {
  for (ImFont* font : fonts_) IM_DELETE(font);
  IM_FREE(pixels_);
}

PreparedAtlas::PreparedAtlas(PreparedAtlas&& other) noexcept
    : head_(std::move(other.head_)),
      pixels_(std::exchange(other.pixels_, nullptr)),
      fonts_(std::exchange(other.fonts_, {})) {}

// Passes the pixels and fonts to the atlas, which frees them from then on, so one PreparedAtlas
// can be installed once. No font source data goes in: the atlas holds just the glyphs that were
// baked.
void PreparedAtlas::install(ImFontAtlas& atlas) {
  // Has to come first: Clear deletes the atlas's old fonts and pixels and also resets the custom
  // rects and pack ids that are filled in below.
  atlas.Clear();
  atlas.Flags = head_.flags;
  atlas.TexGlyphPadding = head_.glyph_padding;
  atlas.TexWidth = head_.width;
  atlas.TexHeight = head_.height;
  atlas.TexUvScale = ImVec2(head_.uv_scale[0], head_.uv_scale[1]);
  atlas.TexUvWhitePixel = ImVec2(head_.uv_white[0], head_.uv_white[1]);
  for (std::size_t i = 0; i < kAtlasLineUvCount; ++i)
    atlas.TexUvLines[i] =
        ImVec4(head_.uv_lines[i][0], head_.uv_lines[i][1], head_.uv_lines[i][2], head_.uv_lines[i][3]);
  atlas.PackIdMouseCursors = head_.pack_id_cursors;
  atlas.PackIdLines = head_.pack_id_lines;
  for (const AtlasRect& r : head_.rects) {
    ImFontAtlasCustomRect rect;
    rect.Width = r.width;
    rect.Height = r.height;
    rect.X = r.x;
    rect.Y = r.y;
    atlas.CustomRects.push_back(rect);
  }
  atlas.TexPixelsAlpha8 = std::exchange(pixels_, nullptr);
  atlas.TexPixelsUseColors = false;
  for (ImFont* font : fonts_) {
    // ImGui finds a font's texture and white pixel through this back pointer.
    font->ContainerAtlas = &atlas;
    atlas.Fonts.push_back(font);
  }
  fonts_.clear();
  // ImGui counts an atlas as built only with this flag set and at least one font present.
  atlas.TexReady = true;
}

// The temporary owns nothing once install returns, so its destructor leaves the atlas's data
// alone.
void restore_atlas(ImFontAtlas& atlas, const AtlasSnapshot& s) { PreparedAtlas(s).install(atlas); }

// The result is as wide as the widest part and as tall as all parts together: 512x256 above
// 1024x128 gives 1024x384. Fonts are appended part by part, so the first part's fonts keep their
// indices.
AtlasSnapshot stack_atlases(std::span<const AtlasSnapshot> parts) {
  if (parts.empty()) return {};
  const AtlasSnapshot& first = parts.front();
  AtlasSnapshot out;
  out.flags = first.flags;
  out.glyph_padding = first.glyph_padding;
  // The pack ids are indices into the rects, so both must come from the same part. The rects of
  // later parts are dropped.
  out.pack_id_cursors = first.pack_id_cursors;
  out.pack_id_lines = first.pack_id_lines;
  out.rects = first.rects;  // in pixels, and the first part stays at the top
  for (const AtlasSnapshot& p : parts) {
    out.width = std::max(out.width, p.width);
    out.height += p.height;
  }
  // With no usable area there is nothing to scale by; the result then carries the first part's
  // settings and rects but no fonts.
  if (out.width <= 0 || out.height <= 0) return out;
  out.uv_scale = {1.0f / static_cast<f32>(out.width), 1.0f / static_cast<f32>(out.height)};
  // Zero fill leaves the area to the right of a narrower part transparent.
  out.alpha8.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);

  // Through the part's pixels, so a coordinate lands on the same texel.
  const auto u_in = [&](const AtlasSnapshot& p, f32 u) {
    // For a part 512 wide in a texture 1024 wide, u = 0.5 is pixel 256 and becomes 0.25.
    return static_cast<f32>(static_cast<f64>(u) * p.width / out.width);
  };
  const auto v_in = [&](const AtlasSnapshot& p, i32 top, f32 v) {
    // For a part 128 tall that starts at row 256 of 384, v = 0.5 is row 64 of the part, row 320 of
    // the whole, and becomes about 0.833.
    return static_cast<f32>((static_cast<f64>(v) * p.height + top) / out.height);
  };
  out.uv_white = {u_in(first, first.uv_white[0]), v_in(first, 0, first.uv_white[1])};
  for (std::size_t i = 0; i < kAtlasLineUvCount; ++i) {
    const std::array<f32, 4>& l = first.uv_lines[i];
    out.uv_lines[i] = {u_in(first, l[0]), v_in(first, 0, l[1]), u_in(first, l[2]), v_in(first, 0, l[3])};
  }

  i32 top = 0;
  for (const AtlasSnapshot& p : parts) {
    const auto row = static_cast<std::size_t>(p.width);
    // A part whose pixel count does not match its size is not copied. Its band stays empty, yet it
    // still takes up its height and its fonts are still added.
    const bool has_pixels = p.alpha8.size() == row * static_cast<std::size_t>(p.height);
    for (i32 y = 0; has_pixels && y < p.height; ++y)
      std::memcpy(out.alpha8.data() + static_cast<std::size_t>(top + y) * static_cast<std::size_t>(out.width),
                  p.alpha8.data() + static_cast<std::size_t>(y) * row, row);
    // Taken by value because the parts are read-only and the glyph coordinates are rewritten.
    for (AtlasFont font : p.fonts) {
      for (AtlasGlyph& g : font.glyphs) {
        g.u0 = u_in(p, g.u0), g.u1 = u_in(p, g.u1);
        g.v0 = v_in(p, top, g.v0), g.v1 = v_in(p, top, g.v1);
      }
      out.fonts.push_back(std::move(font));
    }
    top += p.height;
  }
  return out;
}

// [SECTION] Cache file

namespace {

constexpr char kMagic[8] = {'T', 'A', 'L', 'V', 'O', 'F', 'N', 'T'};
// Must change with any change of layout: an older file still matches its own hash, so the hash
// alone would not keep it from being read in the wrong order.
constexpr u32 kFormatVersion = 2;
// Far above any atlas ImGui makes for a few faces; a bound for hostile sizes.
constexpr i32 kMaxTextureEdge = 16384;
constexpr std::size_t kMaxFonts = 64;
// 65534 glyphs at most, which keeps clear of index 0xFFFF, ImGui's mark for a code point without a
// glyph.
constexpr std::size_t kMaxGlyphs = 0xFFFE;  // ImGui indexes glyphs with 16 bits
constexpr std::size_t kMaxRects = 4096;

static_assert(std::endian::native == std::endian::little, "the cache is written in the machine's byte order");

// Appends values one by one as raw bytes, so no struct padding gets into the file.
class Writer {
 public:
  template <class T>
  void put(T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const char*>(&v);
    out_.append(p, sizeof v);
  }
  void bytes(std::span<const u8> b) { out_.append(reinterpret_cast<const char*>(b.data()), b.size()); }
  std::string& str() { return out_; }

 private:
  std::string out_;
};

// The position never passes the end of the input, so the size subtractions cannot wrap. A read
// that fails leaves both the position and the target unchanged.
class Reader {
 public:
  explicit Reader(std::span<const u8> in) : in_(in) {}
  template <class T>
  bool get(T& v) {
    if (in_.size() - at_ < sizeof v) return false;
    std::memcpy(&v, in_.data() + at_, sizeof v);
    at_ += sizeof v;
    return true;
  }
  bool bytes(std::size_t n, std::vector<u8>& v) {
    if (in_.size() - at_ < n) return false;
    v.assign(in_.begin() + static_cast<std::ptrdiff_t>(at_), in_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return true;
  }
  std::size_t left() const { return in_.size() - at_; }

 private:
  std::span<const u8> in_;
  std::size_t at_ = 0;
};

// 4 bytes of code point, 1 of flags and 9 floats of 4 make 41 bytes, the figure decode_payload
// counts with. A glyph that is both coloured and visible has flags 1 | 2 = 3.
void put_glyph(Writer& w, const AtlasGlyph& g) {
  w.put(g.codepoint);
  w.put(static_cast<u8>((g.colored ? 1 : 0) | (g.visible ? 2 : 0)));
  for (f32 v : {g.advance_x, g.x0, g.y0, g.x1, g.y1, g.u0, g.v0, g.u1, g.v1}) w.put(v);
}

// Each list is preceded by its count, but the pixels come last without one, since width times
// height gives their size. Nothing is checked here: a snapshot without fonts or pixels is encoded,
// and decode_payload then refuses it.
std::string encode_payload(const AtlasSnapshot& s) {
  Writer w;
  w.put(s.width);
  w.put(s.height);
  w.put(s.flags);
  w.put(s.glyph_padding);
  for (f32 v : s.uv_scale) w.put(v);
  for (f32 v : s.uv_white) w.put(v);
  for (const auto& line : s.uv_lines)
    for (f32 v : line) w.put(v);
  w.put(s.pack_id_cursors);
  w.put(s.pack_id_lines);
  w.put(static_cast<u32>(s.rects.size()));
  for (const AtlasRect& r : s.rects) {
    w.put(r.width);
    w.put(r.height);
    w.put(r.x);
    w.put(r.y);
  }
  w.put(static_cast<u32>(s.fonts.size()));
  for (const AtlasFont& f : s.fonts) {
    w.put(f.size);
    w.put(f.ascent);
    w.put(f.descent);
    w.put(f.fallback_char);
    w.put(f.ellipsis_char);
    w.put(f.dot_char);
    w.put(static_cast<u32>(f.glyphs.size()));
    for (const AtlasGlyph& g : f.glyphs) put_glyph(w, g);
  }
  w.bytes(s.alpha8);
  return std::move(w.str());
}

bool finite_in(f32 v, f32 lo, f32 hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// Values ImGui would index or draw with stay inside what it can handle.
Result<AtlasGlyph> read_glyph(Reader& r) {
  AtlasGlyph g;
  u8 bits = 0;
  if (!r.get(g.codepoint) || !r.get(bits)) return make_error("truncated glyph");
  f32* fields[] = {&g.advance_x, &g.x0, &g.y0, &g.x1, &g.y1, &g.u0, &g.v0, &g.u1, &g.v1};
  for (f32* f : fields)
    if (!r.get(*f)) return make_error("truncated glyph");
  g.colored = (bits & 1) != 0;
  g.visible = (bits & 2) != 0;
  // ImGui sizes a font's lookup table by its highest code point, so this limit also bounds that
  // table. Flag values above 3 have bits that put_glyph does not write.
  if (g.codepoint > 0xFFFF || bits > 3) return make_error("glyph code point out of range");
  for (f32 v : {g.u0, g.v0, g.u1, g.v1})
    if (!finite_in(v, 0.0f, 1.0f)) return make_error("glyph texture coordinate out of range");
  for (f32 v : {g.advance_x, g.x0, g.y0, g.x1, g.y1})
    if (!finite_in(v, -1024.0f, 1024.0f)) return make_error("glyph metric out of range");
  return g;
}

Result<AtlasSnapshot> decode_payload(std::span<const u8> payload) {
  Reader r(payload);
  AtlasSnapshot s;
  if (!r.get(s.width) || !r.get(s.height) || !r.get(s.flags) || !r.get(s.glyph_padding))
    return make_error("truncated header");
  // Checked before anything is derived from the size; at the limit the pixel count is 16384 *
  // 16384 = 268435456.
  if (s.width <= 0 || s.height <= 0 || s.width > kMaxTextureEdge || s.height > kMaxTextureEdge)
    return make_error("texture size out of range");
  for (f32& v : s.uv_scale)
    if (!r.get(v) || !finite_in(v, 0.0f, 1.0f)) return make_error("texture scale out of range");
  for (f32& v : s.uv_white)
    if (!r.get(v) || !finite_in(v, 0.0f, 1.0f)) return make_error("white pixel out of range");
  for (auto& line : s.uv_lines)
    for (f32& v : line)
      if (!r.get(v) || !finite_in(v, 0.0f, 1.0f)) return make_error("line texture coordinates out of range");
  u32 rects = 0;
  if (!r.get(s.pack_id_cursors) || !r.get(s.pack_id_lines) || !r.get(rects)) return make_error("truncated rectangles");
  if (rects > kMaxRects) return make_error("too many rectangles");
  // -1 stands for no rectangle, so with zero rectangles it is the only id accepted. The count was
  // bounded just above, which keeps the cast in range.
  for (i32 id : {s.pack_id_cursors, s.pack_id_lines})
    if (id < -1 || id >= static_cast<i32>(rects)) return make_error("rectangle id out of range");
  for (u32 i = 0; i < rects; ++i) {
    AtlasRect rect;
    if (!r.get(rect.width) || !r.get(rect.height) || !r.get(rect.x) || !r.get(rect.y))
      return make_error("truncated rectangles");
    // This also refuses a rectangle that was never packed, which ImGui marks with X = 0xFFFF.
    if (rect.x + rect.width > s.width || rect.y + rect.height > s.height) return make_error("rectangle outside the texture");
    s.rects.push_back(rect);
  }
  u32 fonts = 0;
  if (!r.get(fonts)) return make_error("truncated fonts");
  if (fonts == 0 || fonts > kMaxFonts) return make_error("font count out of range");
  for (u32 i = 0; i < fonts; ++i) {
    AtlasFont f;
    u32 glyphs = 0;
    if (!r.get(f.size) || !r.get(f.ascent) || !r.get(f.descent) || !r.get(f.fallback_char) ||
        !r.get(f.ellipsis_char) || !r.get(f.dot_char) || !r.get(glyphs))
      return make_error("truncated font");
    if (!finite_in(f.size, 1.0f, 1024.0f) || !finite_in(f.ascent, -1024.0f, 1024.0f) ||
        !finite_in(f.descent, -1024.0f, 1024.0f))
      return make_error("font metric out of range");
    if (glyphs == 0 || glyphs > kMaxGlyphs) return make_error("glyph count out of range");
    // Each glyph takes 41 bytes: refuse a count the bytes cannot hold
    // before reserving for it.
    if (static_cast<std::size_t>(glyphs) * 41 > r.left()) return make_error("truncated glyphs");
    f.glyphs.reserve(glyphs);
    for (u32 g = 0; g < glyphs; ++g) f.glyphs.push_back(TRY(read_glyph(r)));
    s.fonts.push_back(std::move(f));
  }
  const std::size_t pixels = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
  // An exact match is required, so both missing pixels and extra bytes at the end are refused.
  if (r.left() != pixels) return make_error("pixel data of the wrong size");
  // The result can be ignored because the line above has established that this many bytes are
  // left.
  r.bytes(pixels, s.alpha8);
  return s;
}

}  // namespace

// Layout: magic, version, key, font identity, payload length, payload, payload hash. The hash
// covers the payload alone, not the head.
std::string encode_atlas_cache(const Blake3Hash& key, const AtlasSnapshot& snapshot, const Blake3Hash& font_identity) {
  const std::string payload = encode_payload(snapshot);
  Writer w;
  for (char c : kMagic) w.put(c);
  w.put(kFormatVersion);
  w.bytes(key);
  w.bytes(font_identity);
  w.put(static_cast<u64>(payload.size()));
  w.str().append(payload);
  w.bytes(blake3(std::string_view(payload)));
  return std::move(w.str());
}

namespace {
// 8 + 4 + 2 * 32 + 8 = 84 bytes before the payload, with BLAKE3's 32-byte hashes.
constexpr std::size_t kHead = sizeof kMagic + sizeof(u32) + 2 * kBlake3OutLen + sizeof(u64);
}  // namespace

// Needs only the first kHead bytes of a file and does not look at the payload, so keys returned
// here do not show that the rest will decode.
std::optional<AtlasCacheKeys> atlas_cache_keys(std::span<const u8> bytes) {
  if (bytes.size() < kHead || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  Reader r(bytes.subspan(sizeof kMagic));
  u32 version = 0;
  r.get(version);
  if (version != kFormatVersion) return std::nullopt;
  AtlasCacheKeys keys;
  for (u8& b : keys.key) r.get(b);
  for (u8& b : keys.font_identity) r.get(b);
  return keys;
}

// Errors come in two kinds: "stale" for another format version or key, "damaged" for bytes that do
// not hold together. The version is compared before the fields after it are read, as their layout
// depends on it.
Result<AtlasSnapshot> decode_atlas_cache(std::span<const u8> bytes, const Blake3Hash& key) {
  auto damaged = [](std::string why) { return make_error("font atlas cache damaged: " + why); };
  // This size check lets the head reads below go unchecked and keeps the subtraction in the length
  // check from wrapping.
  if (bytes.size() < kHead + kBlake3OutLen || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return damaged("not an atlas cache");
  Reader r(bytes.subspan(sizeof kMagic));
  u32 version = 0;
  r.get(version);
  if (version != kFormatVersion) return make_error("font atlas cache stale: format " + std::to_string(version));
  Blake3Hash stored_key{};
  for (u8& b : stored_key) r.get(b);
  if (stored_key != key) return make_error("font atlas cache stale: baked from other fonts or settings");
  // Read only to move the reader on to the length; it is not compared here.
  Blake3Hash identity{};
  for (u8& b : identity) r.get(b);
  u64 length = 0;
  r.get(length);
  // A file of 1116 bytes, less 84 of head and 32 of hash, must state a length of 1000. After this
  // check the length is known to fit the buffer.
  if (length != bytes.size() - kHead - kBlake3OutLen) return damaged("length does not match the file");
  const std::span<const u8> payload = bytes.subspan(kHead, static_cast<std::size_t>(length));
  Blake3Hash stored_hash{};
  std::memcpy(stored_hash.data(), bytes.data() + kHead + length, kBlake3OutLen);
  // Hashing comes before parsing, so accidental damage is reported as such. decode_payload still
  // checks ranges, because a matching hash says nothing about whether the values suit ImGui.
  if (blake3(payload) != stored_hash) return damaged("content does not match its hash");
  Result<AtlasSnapshot> s = decode_payload(payload);
  if (!s) return damaged(s.error().to_string());
  return s;
}

}  // namespace talvo
