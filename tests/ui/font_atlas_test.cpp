// The fonts: the atlas taken apart and put back, its cache file (stale,
// damaged and hostile files rebuilt, never trusted), the cache used by a
// second start, the monospace face, and the CJK fallback sized to the Latin
// capitals.
#include "ui/shell/font_atlas_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <imgui.h>

#include "base/unicode.hpp"
#include "ui/shell/startup_prefetch.hpp"
#include "ui/shell/style.hpp"

namespace talvo::test {
namespace {

std::optional<std::vector<u8>> read_bytes(const std::filesystem::path& p) { return disk_file_reader()(p); }

// A context for the lookups that need one, and a scratch folder.
class FontAtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    dir_ = std::filesystem::temp_directory_path() /
           ("talvo_fonts_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    ImGui::DestroyContext(ctx_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // An atlas baked by ImGui itself: the built-in face and DejaVu Sans.
  static void bake_plain(ImFontAtlas& atlas) {
    atlas.AddFontDefault();
    std::optional<std::vector<u8>> dejavu = read_bytes(std::string(kDefaultFontPath));
    ASSERT_TRUE(dejavu.has_value());
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    atlas.AddFontFromMemoryTTF(dejavu->data(), static_cast<int>(dejavu->size()), 14.0f, &cfg);
    ASSERT_TRUE(atlas.Build());
  }

  ImGuiContext* ctx_ = nullptr;
  std::filesystem::path dir_;
};

TEST_F(FontAtlasTest, RestoredAtlasDrawsLikeTheBakedOne) {
  ImFontAtlas baked;
  bake_plain(baked);
  const AtlasSnapshot before = snapshot_atlas(baked);
  ASSERT_FALSE(before.alpha8.empty());

  ImFontAtlas restored;
  restore_atlas(restored, before);
  EXPECT_TRUE(restored.IsBuilt());
  EXPECT_EQ(snapshot_atlas(restored), before);
  for (int f = 0; f < baked.Fonts.Size; ++f) {
    const ImFont& a = *baked.Fonts[f];
    const ImFont& b = *restored.Fonts[f];
    for (const char* text : {"ORLEM // TALVO v0.2.25", "tab\there", "\xE2\x80\xA2 \xC3\xA9"})
      EXPECT_EQ(a.CalcTextSizeA(a.FontSize, FLT_MAX, 0.0f, text).x, b.CalcTextSizeA(b.FontSize, FLT_MAX, 0.0f, text).x)
          << text;
    ASSERT_EQ(a.IndexAdvanceX.Size, b.IndexAdvanceX.Size);
    for (int i = 0; i < a.IndexAdvanceX.Size; ++i) ASSERT_EQ(a.IndexAdvanceX[i], b.IndexAdvanceX[i]) << i;
    EXPECT_EQ(a.FallbackGlyph->Codepoint, b.FallbackGlyph->Codepoint);
    EXPECT_EQ(a.EllipsisChar, b.EllipsisChar);
    EXPECT_EQ(a.FindGlyph('W')->U0, b.FindGlyph('W')->U0);
  }
  // The backend's upload path sees the same texture.
  unsigned char *pa = nullptr, *pb = nullptr;
  int wa = 0, ha = 0, wb = 0, hb = 0;
  baked.GetTexDataAsRGBA32(&pa, &wa, &ha);
  restored.GetTexDataAsRGBA32(&pb, &wb, &hb);
  ASSERT_EQ(wa, wb);
  ASSERT_EQ(ha, hb);
  EXPECT_TRUE(std::equal(pa, pa + wa * ha * 4, pb));
  EXPECT_EQ(snapshot_atlas(restored).fonts, before.fonts);  // converting did not rebuild
}

// The texels a glyph's texture coordinates cover, row by row.
std::vector<u8> glyph_texels(const AtlasSnapshot& s, const AtlasGlyph& g) {
  const auto at = [](f32 uv, i32 edge) { return static_cast<i32>(std::lround(static_cast<f64>(uv) * edge)); };
  std::vector<u8> texels;
  for (i32 y = at(g.v0, s.height); y < at(g.v1, s.height); ++y)
    for (i32 x = at(g.u0, s.width); x < at(g.u1, s.width); ++x)
      texels.push_back(s.alpha8[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) + x]);
  return texels;
}

// Atlases baked apart, as each thread of the bake does: the stack draws
// every glyph from the texels it had in its part, keeps its metrics, and
// the first part's white pixel and lines.
TEST_F(FontAtlasTest, StackedAtlasesDrawEachGlyphFromItsPartsTexels) {
  std::optional<std::vector<u8>> dejavu = read_bytes(std::string(kDefaultFontPath));
  ASSERT_TRUE(dejavu.has_value());
  struct Part {
    f32 size;
    int width, flags;
  };
  // Widths differ so a part narrower than the stack is covered too.
  const Part parts[] = {{11.0f, 1024, ImFontAtlasFlags_NoPowerOfTwoHeight},
                        {14.0f, 512, ImFontAtlasFlags_NoPowerOfTwoHeight | ImFontAtlasFlags_NoMouseCursors},
                        {20.0f, 1024, ImFontAtlasFlags_NoBakedLines}};
  std::vector<AtlasSnapshot> baked;
  for (const Part& part : parts) {
    ImFontAtlas atlas;
    atlas.TexDesiredWidth = part.width;
    atlas.Flags = part.flags;
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    cfg.OversampleH = 2;
    atlas.AddFontFromMemoryTTF(dejavu->data(), static_cast<int>(dejavu->size()), part.size, &cfg,
                               atlas.GetGlyphRangesCyrillic());
    ASSERT_TRUE(atlas.Build());
    baked.push_back(snapshot_atlas(atlas));
  }
  const AtlasSnapshot stack = stack_atlases(baked);
  ASSERT_EQ(stack.width, 1024);
  ASSERT_EQ(stack.height, baked[0].height + baked[1].height + baked[2].height);
  ASSERT_EQ(stack.fonts.size(), baked.size());
  for (std::size_t p = 0; p < baked.size(); ++p) {
    const AtlasFont &part = baked[p].fonts[0], &stacked = stack.fonts[p];
    EXPECT_EQ(stacked.size, part.size);
    ASSERT_EQ(stacked.glyphs.size(), part.glyphs.size());
    for (std::size_t i = 0; i < part.glyphs.size(); ++i) {
      AtlasGlyph a = part.glyphs[i], b = stacked.glyphs[i];
      EXPECT_EQ(glyph_texels(stack, b), glyph_texels(baked[p], a)) << "part " << p << " glyph " << a.codepoint;
      a.u0 = a.u1 = a.v0 = a.v1 = b.u0 = b.u1 = b.v0 = b.v1 = 0;
      EXPECT_EQ(a, b);
    }
  }
  const auto texel = [&](std::array<f32, 2> uv) {
    return stack.alpha8[static_cast<std::size_t>(uv[1] * stack.height) * stack.width +
                        static_cast<std::size_t>(uv[0] * stack.width)];
  };
  EXPECT_EQ(texel(stack.uv_white), 0xFF);
  EXPECT_EQ(stack.rects, baked[0].rects);
  // The widest line's coordinates land on the texels they had in the part.
  const std::array<f32, 4> line = stack.uv_lines.back(), part_line = baked[0].uv_lines.back();
  EXPECT_FLOAT_EQ(line[1] * stack.height, part_line[1] * baked[0].height);
  EXPECT_FLOAT_EQ((line[0] + line[2]) / 2 * stack.width, (part_line[0] + part_line[2]) / 2 * baked[0].width);

  // Restored, it is a built atlas whose fonts find their glyphs.
  ImFontAtlas restored;
  restore_atlas(restored, stack);
  EXPECT_TRUE(restored.IsBuilt());
  ASSERT_EQ(restored.Fonts.Size, 3);
  for (const ImFont* font : restored.Fonts) EXPECT_NE(font->FindGlyphNoFallback(u'Ж'), nullptr);
}

TEST_F(FontAtlasTest, CacheFileRoundTrips) {
  ImFontAtlas atlas;
  bake_plain(atlas);
  const AtlasSnapshot s = snapshot_atlas(atlas);
  const Blake3Hash key = blake3(std::string_view("recipe"));
  const std::string file = encode_atlas_cache(key, s);
  Result<AtlasSnapshot> back = decode_atlas_cache(std::span(reinterpret_cast<const u8*>(file.data()), file.size()), key);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, s);
}

struct BadCache {
  const char* name;
  std::function<std::string(const AtlasSnapshot&, const Blake3Hash&)> make;
  const char* error_part;
};

TEST_F(FontAtlasTest, DamagedStaleOrHostileCacheIsRefused) {
  ImFontAtlas atlas;
  bake_plain(atlas);
  const AtlasSnapshot good = snapshot_atlas(atlas);
  const Blake3Hash key = blake3(std::string_view("recipe"));
  auto with = [](AtlasSnapshot s, const std::function<void(AtlasSnapshot&)>& change) {
    change(s);
    return s;
  };
  const BadCache cases[] = {
      {"empty", [](const AtlasSnapshot&, const Blake3Hash&) { return std::string(); }, "not an atlas cache"},
      {"other file", [](const AtlasSnapshot&, const Blake3Hash&) { return std::string(200, 'x'); },
       "not an atlas cache"},
      {"other key",
       [](const AtlasSnapshot& s, const Blake3Hash&) { return encode_atlas_cache(blake3(std::string_view("old")), s); },
       "stale"},
      {"flipped pixel byte",
       [](const AtlasSnapshot& s, const Blake3Hash& k) {
         std::string f = encode_atlas_cache(k, s);
         f[f.size() - 100] ^= 0x5A;
         return f;
       },
       "does not match its hash"},
      {"truncated",
       [](const AtlasSnapshot& s, const Blake3Hash& k) {
         std::string f = encode_atlas_cache(k, s);
         f.resize(f.size() / 2);
         return f;
       },
       "length does not match"},
      {"appended",
       [](const AtlasSnapshot& s, const Blake3Hash& k) { return encode_atlas_cache(k, s) + "tail"; },
       "length does not match"},
      // Hashed correctly, yet out of range: the decoder checks the values too.
      {"texture coordinate outside the texture",
       [&](const AtlasSnapshot& s, const Blake3Hash& k) {
         return encode_atlas_cache(k, with(s, [](AtlasSnapshot& x) { x.fonts[0].glyphs[3].u1 = 7.0f; }));
       },
       "texture coordinate out of range"},
      {"NaN metric",
       [&](const AtlasSnapshot& s, const Blake3Hash& k) {
         return encode_atlas_cache(k, with(s, [](AtlasSnapshot& x) { x.fonts[1].glyphs[0].x0 = std::nanf(""); }));
       },
       "metric out of range"},
      {"pixels of another size",
       [&](const AtlasSnapshot& s, const Blake3Hash& k) {
         return encode_atlas_cache(k, with(s, [](AtlasSnapshot& x) { x.height += 1; }));
       },
       "pixel data of the wrong size"},
      {"huge texture",
       [&](const AtlasSnapshot& s, const Blake3Hash& k) {
         return encode_atlas_cache(k, with(s, [](AtlasSnapshot& x) { x.width = 1 << 30; }));
       },
       "texture size out of range"},
      {"rectangle id past the list",
       [&](const AtlasSnapshot& s, const Blake3Hash& k) {
         return encode_atlas_cache(k, with(s, [](AtlasSnapshot& x) { x.pack_id_lines = 99; }));
       },
       "rectangle id out of range"},
      {"code point beyond 16 bits",
       [&](const AtlasSnapshot& s, const Blake3Hash& k) {
         return encode_atlas_cache(k, with(s, [](AtlasSnapshot& x) { x.fonts[0].glyphs[0].codepoint = 0x110000; }));
       },
       "code point out of range"},
      {"no fonts",
       [&](const AtlasSnapshot& s, const Blake3Hash& k) {
         return encode_atlas_cache(k, with(s, [](AtlasSnapshot& x) { x.fonts.clear(); }));
       },
       "font count out of range"},
  };
  for (const BadCache& c : cases) {
    const std::string file = c.make(good, key);
    Result<AtlasSnapshot> r = decode_atlas_cache(std::span(reinterpret_cast<const u8*>(file.data()), file.size()), key);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_NE(r.error().to_string().find(c.error_part), std::string::npos) << c.name << ": " << r.error().to_string();
  }
}

// The CJK candidates are skipped unless asked for: the bake then takes
// milliseconds.
FileReader reader(bool with_cjk) {
  FileReader disk = disk_file_reader();
  return [disk, with_cjk](const std::filesystem::path& p) -> std::optional<std::vector<u8>> {
    if (!with_cjk && p.native().find("CJK") != std::string::npos) return std::nullopt;
    return disk(p);
  };
}

TEST_F(FontAtlasTest, SecondStartTakesTheAtlasFromTheCacheAndADamagedOneIsRebaked) {
  const std::filesystem::path cache = font_atlas_cache_path(dir_);
  ImFontAtlas first;
  FontBuildReport rep;
  const UiFonts a = build_fonts(first, std::nullopt, reader(false), cache, &rep);
  EXPECT_EQ(rep.source, AtlasSource::Baked);
  EXPECT_FALSE(rep.cache_problem.has_value()) << *rep.cache_problem;
  ASSERT_TRUE(std::filesystem::exists(cache));
  EXPECT_EQ(std::filesystem::status(cache).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);

  ImFontAtlas second;
  const UiFonts b = build_fonts(second, std::nullopt, reader(false), cache, &rep);
  EXPECT_EQ(rep.source, AtlasSource::Cache);
  EXPECT_EQ(snapshot_atlas(second), snapshot_atlas(first));
  for (std::size_t i = 0; i < kBakedFontSizes.size(); ++i) {
    ASSERT_NE(b.proportional[i], nullptr);
    ASSERT_NE(b.monospace[i], nullptr);
    EXPECT_EQ(b.proportional[i]->FontSize, a.proportional[i]->FontSize);
  }

  // One byte flipped: refused, baked again, the file replaced by a good one.
  std::vector<u8> bytes = *read_bytes(cache);
  bytes[bytes.size() / 2] ^= 0xFF;
  std::ofstream(cache, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  static_cast<std::streamsize>(bytes.size()));
  ImFontAtlas third;
  build_fonts(third, std::nullopt, reader(false), cache, &rep);
  EXPECT_EQ(rep.source, AtlasSource::Baked);
  ASSERT_TRUE(rep.cache_problem.has_value());
  EXPECT_NE(rep.cache_problem->find("damaged"), std::string::npos) << *rep.cache_problem;
  EXPECT_EQ(snapshot_atlas(third), snapshot_atlas(first));
  ImFontAtlas fourth;
  build_fonts(fourth, std::nullopt, reader(false), cache, &rep);
  EXPECT_EQ(rep.source, AtlasSource::Cache);

  // Other font bytes (the monospace face gone): the cache is stale.
  FileReader no_mono = [](const std::filesystem::path& p) -> std::optional<std::vector<u8>> {
    if (p.native().find("Mono") != std::string::npos || p.native().find("CJK") != std::string::npos)
      return std::nullopt;
    return disk_file_reader()(p);
  };
  ImFontAtlas fifth;
  build_fonts(fifth, std::nullopt, no_mono, cache, &rep);
  EXPECT_EQ(rep.source, AtlasSource::Baked);
  ASSERT_TRUE(rep.cache_problem.has_value());
  EXPECT_NE(rep.cache_problem->find("stale"), std::string::npos) << *rep.cache_problem;
}

// The cache is keyed on the font files' identity. A start whose files are as
// the cache recorded them takes the key from the cache without hashing the
// font bytes; a file given other bytes of the same length is hashed and the
// atlas baked again; a file only touched is hashed once more, keeps the
// cache and is recorded anew.
TEST_F(FontAtlasTest, FontBytesAreHashedOnlyWhenTheirFilesChangeAndAChangedFileRebakes) {
  const std::filesystem::path face = dir_ / "fallback.ttf";
  std::vector<u8> bytes = *read_bytes(std::string(kDefaultFontPath));
  std::ofstream(face, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  const std::filesystem::path cache = font_atlas_cache_path(dir_);
  const std::string path = face.native();
  const std::string_view candidates[] = {path};
  // File times are stamped from a coarse clock: a start trusts a file's
  // identity only once that clock has passed the file's last change.
  const auto settle = [&] {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    for (timespec now{};; std::this_thread::yield()) {
      ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
      if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec)) break;
    }
  };
  struct Start {
    AtlasSource source;
    bool hashed;
    std::string problem;
  };
  const auto start = [&] {
    const std::optional<CjkFallback> cjk = find_cjk_fallback_mapped(candidates);
    EXPECT_TRUE(cjk && cjk->usable);
    FontInputs in = read_font_inputs(cjk, reader(false), cache);
    bake_font_inputs(in);
    return Start{in.report.source, in.hashed_font_bytes, in.report.cache_problem.value_or("")};
  };

  settle();
  Start s = start();
  EXPECT_EQ(s.source, AtlasSource::Baked);
  EXPECT_TRUE(s.hashed);
  s = start();
  EXPECT_EQ(s.source, AtlasSource::Cache);
  EXPECT_FALSE(s.hashed) << "unchanged files are not hashed";

  // Other bytes, same length, same file.
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::size_t at = bytes.size() / 2;
    bytes[at] ^= 0x01;
    ASSERT_EQ(::pwrite(fd, &bytes[at], 1, static_cast<off_t>(at)), 1);
    ::close(fd);
  }
  settle();
  s = start();
  EXPECT_EQ(s.source, AtlasSource::Baked) << "a changed font file must not take the old atlas";
  EXPECT_NE(s.problem.find("stale"), std::string::npos) << s.problem;
  EXPECT_TRUE(s.hashed);
  s = start();
  EXPECT_EQ(s.source, AtlasSource::Cache);
  EXPECT_FALSE(s.hashed);

  // Touched only: the bytes are hashed, match, and the cache stays.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
  settle();
  s = start();
  EXPECT_EQ(s.source, AtlasSource::Cache);
  EXPECT_TRUE(s.hashed);
  s = start();
  EXPECT_EQ(s.source, AtlasSource::Cache);
  EXPECT_FALSE(s.hashed);
}

TEST_F(FontAtlasTest, AnUnwritableCacheStillGivesFonts) {
  // The cache's folder is a file: the write fails, the fonts are there.
  std::ofstream(dir_ / "cache") << "not a folder";
  ImFontAtlas atlas;
  FontBuildReport rep;
  const UiFonts f = build_fonts(atlas, std::nullopt, reader(false), font_atlas_cache_path(dir_), &rep);
  EXPECT_EQ(rep.source, AtlasSource::Baked);
  EXPECT_TRUE(rep.cache_problem.has_value());
  EXPECT_NE(f.proportional[0], nullptr);
  EXPECT_TRUE(atlas.IsBuilt());
}

// Without faces on disk every part of the bake is ImGui's built-in face,
// which ImGui decompresses through static state: the parts, baked at once,
// must still give the same atlas bake after bake.
TEST_F(FontAtlasTest, BuiltInFacesBakedInParallelGiveOneAtlas) {
  const FileReader none = [](const std::filesystem::path&) -> std::optional<std::vector<u8>> { return std::nullopt; };
  ImFontAtlas first;
  build_fonts(first, std::nullopt, none);
  const AtlasSnapshot expected = snapshot_atlas(first);
  ASSERT_EQ(expected.fonts.size(), 2 * kBakedFontSizes.size());
  for (int i = 0; i < 20; ++i) {
    ImFontAtlas again;
    build_fonts(again, std::nullopt, none);
    ASSERT_EQ(snapshot_atlas(again), expected) << "bake " << i;
  }
}

TEST_F(FontAtlasTest, MonospaceFaceHasEqualAdvances) {
  ImFontAtlas atlas;
  const UiFonts f = build_fonts(atlas, std::nullopt, reader(false));
  for (std::size_t i = 0; i < kBakedFontSizes.size(); ++i) {
    const ImFont* mono = f.monospace[i];
    const ImFont* prop = f.proportional[i];
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->GetCharAdvance('i'), mono->GetCharAdvance('W'));
    EXPECT_NE(prop->GetCharAdvance('i'), prop->GetCharAdvance('W'));
    EXPECT_EQ(pick_font(f, kBakedFontSizes[i], FontFamily::Monospace).font, mono);
  }
  EXPECT_EQ(pick_font(f, 9.8f, FontFamily::Monospace).font, f.monospace[0]);
  EXPECT_EQ(pick_font(f, 12.0f, FontFamily::Proportional).font, f.proportional[1]);
  EXPECT_EQ(pick_font(f, 40.0f, FontFamily::Proportional).baked_size, kBakedFontSizes.back());
}

// Ink height of a glyph as baked, in rows: from the first to the last atlas
// row whose strongest pixel has at least half the glyph's peak coverage
// (thin kana strokes are fainter than Latin stems; the halfway mark finds
// the edges of both).
int baked_ink_rows(const ImFontAtlas& atlas, const ImFont& font, ImWchar c) {
  const ImFontGlyph* g = font.FindGlyphNoFallback(c);
  if (g == nullptr) return 0;
  const int x0 = static_cast<int>(std::lround(g->U0 * atlas.TexWidth));
  const int x1 = static_cast<int>(std::lround(g->U1 * atlas.TexWidth));
  const int y0 = static_cast<int>(std::lround(g->V0 * atlas.TexHeight));
  const int y1 = static_cast<int>(std::lround(g->V1 * atlas.TexHeight));
  std::vector<int> rows;
  for (int y = y0; y < y1; ++y) {
    int best = 0;
    for (int x = x0; x < x1; ++x) best = std::max<int>(best, atlas.TexPixelsAlpha8[y * atlas.TexWidth + x]);
    rows.push_back(best);
  }
  const int peak = rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end());
  int first = -1, last = -1;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i)
    if (peak > 0 && rows[static_cast<std::size_t>(i)] * 2 >= peak) {
      if (first < 0) first = i;
      last = i;
    }
  return first < 0 ? 0 : last - first + 1;
}

TEST_F(FontAtlasTest, JapaneseGlyphsHaveTheHeightOfLatinCapitals) {
  std::optional<CjkFallback> cjk = find_cjk_fallback(kCjkFontCandidates, disk_file_reader());
  if (!cjk || !cjk->usable) GTEST_SKIP() << "no CJK font installed";
  ImFontAtlas atlas;
  const UiFonts f = build_fonts(atlas, cjk, disk_file_reader());
  // The tabs' Japanese labels (long-vowel bars and small kana left out).
  const std::u16string_view sample = u"ライブラリ設定表示言語";
  // Merged at the face's own size, the 14-px face's kana and kanji were a
  // row short of its capitals.
  for (std::size_t i = 0; i < kBakedFontSizes.size(); ++i)
    for (const ImFont* font : {f.proportional[i], f.monospace[i]}) {
      const int cap = baked_ink_rows(atlas, *font, 'H');
      std::vector<int> rows;
      for (char16_t c : sample) rows.push_back(baked_ink_rows(atlas, *font, c));
      std::sort(rows.begin(), rows.end());
      const int median = rows[rows.size() / 2];
      EXPECT_GE(median, cap) << "size " << kBakedFontSizes[i];
      EXPECT_LE(median, cap + 1) << "size " << kBakedFontSizes[i];
      EXPECT_GT(rows.front(), 0);
    }
}

}  // namespace
}  // namespace talvo::test
