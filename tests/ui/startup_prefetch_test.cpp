// The start-up work done ahead of the window: the fonts read and baked ahead
// on another thread build the atlas a direct build on the UI thread makes
// (whatever state the cache file is in, and the cache written the same), the
// icons baked into the executable are the source art resized, and a prefetch
// is taken once, for the data folder the environment names, and a
// client built from it has the atlas and emblems of a direct start.
#include "ui/shell/startup_prefetch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include <imgui.h>

#include "client/platform/data_dir.hpp"
#include "client/platform/env.hpp"
#include "ui/assets/embedded_assets.hpp"
#include "ui/shell/window_host.hpp"
#include "ui/ui_test_support.hpp"

namespace talvo::test {
namespace {

namespace fs = std::filesystem;

std::optional<std::vector<u8>> file_bytes(const fs::path& p) { return disk_file_reader()(p); }

// The Latin faces from disk, never a CJK candidate: a bake of the Japanese
// range takes seconds under the sanitizers.
FileReader latin_only() {
  return [](const fs::path& p) -> std::optional<std::vector<u8>> {
    if (p.native().find("CJK") != std::string::npos) return std::nullopt;
    return disk_file_reader()(p);
  };
}

class StartupPrefetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    dir_ = fs::temp_directory_path() /
           ("talvo_prefetch_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (const char* v = std::getenv("LOCALAPPDATA")) saved_local_ = v;
  }
  void TearDown() override {
    (void)take_startup_prefetch();
    drop_atlas_completion();
    if (saved_local_) setenv("LOCALAPPDATA", saved_local_->c_str(), 1);
    else unsetenv("LOCALAPPDATA");
    ImGui::DestroyContext(ctx_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  ImGuiContext* ctx_ = nullptr;
  fs::path dir_;
  std::optional<std::string> saved_local_;
};

enum class CacheState { Missing, Good, Damaged, Stale, NotAFile };

TEST_F(StartupPrefetchTest, FontsReadAheadBuildWhatADirectBuildBuilds) {
  // A good cache to start the other states from, and one of another key.
  const fs::path seed = dir_ / "seed" / "font_atlas.bin";
  std::string stale;
  {
    ImFontAtlas atlas;
    build_fonts(atlas, std::nullopt, latin_only(), seed);
    ASSERT_TRUE(fs::exists(seed));
    Blake3Hash other{};
    other[0] = 1;
    stale = encode_atlas_cache(other, snapshot_atlas(atlas));
  }
  const struct {
    const char* name;
    CacheState state;
    AtlasSource source;
  } cases[] = {
      {"missing", CacheState::Missing, AtlasSource::Baked},
      {"good", CacheState::Good, AtlasSource::Cache},
      {"damaged", CacheState::Damaged, AtlasSource::Baked},
      {"stale", CacheState::Stale, AtlasSource::Baked},
      {"not a file", CacheState::NotAFile, AtlasSource::Baked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same cache state in two folders: one for each way of building.
    fs::path files[2];
    for (int i = 0; i < 2; ++i) {
      files[i] = dir_ / (std::string(c.name) + std::to_string(i)) / "font_atlas.bin";
      fs::create_directories(files[i].parent_path());
      if (c.state == CacheState::Good || c.state == CacheState::Damaged) fs::copy_file(seed, files[i]);
      if (c.state == CacheState::Damaged) {
        std::vector<u8> bytes = *file_bytes(seed);
        bytes[bytes.size() / 2] ^= 0xFF;
        std::ofstream(files[i], std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      }
      if (c.state == CacheState::Stale)
        std::ofstream(files[i], std::ios::binary).write(stale.data(), static_cast<std::streamsize>(stale.size()));
      if (c.state == CacheState::NotAFile) fs::create_directories(files[i]);
    }

    // Directly, into the context's atlas after ImGui built its own font in
    // it, as the window does; ahead, read and baked on another thread
    // while this one holds the context.
    ImFontAtlas& direct = *ImGui::GetIO().Fonts;
    direct.Clear();
    direct.AddFontDefault();
    direct.Build();
    FontBuildReport direct_report, ahead_report;
    const UiFonts a = build_fonts(direct, std::nullopt, latin_only(), files[0], &direct_report);
    FontInputs inputs;
    std::thread worker([&] {
      inputs = read_font_inputs(std::nullopt, latin_only(), files[1]);
      bake_font_inputs(inputs);
    });
    worker.join();
    ASSERT_TRUE(inputs.atlas.has_value());
    ImFontAtlas ahead;
    const UiFonts b = build_fonts_from(ahead, inputs, &ahead_report);

    EXPECT_EQ(ahead_report.source, c.source);
    EXPECT_EQ(direct_report.source, c.source);
    EXPECT_EQ(ahead_report.cache_problem.has_value(), direct_report.cache_problem.has_value());
    EXPECT_EQ(direct_report.cache_problem.has_value(), c.state != CacheState::Missing && c.state != CacheState::Good);
    EXPECT_EQ(ahead_report.notice.has_value(), direct_report.notice.has_value());
    // Pixels, glyph tables, rectangles and lookup inputs alike.
    const AtlasSnapshot direct_snapshot = snapshot_atlas(direct), ahead_snapshot = snapshot_atlas(ahead);
    EXPECT_EQ(ahead_snapshot.alpha8, direct_snapshot.alpha8);
    EXPECT_EQ(ahead_snapshot.fonts, direct_snapshot.fonts);
    EXPECT_EQ(ahead_snapshot, direct_snapshot);
    for (std::size_t i = 0; i < kBakedFontSizes.size(); ++i) {
      ASSERT_NE(b.proportional[i], nullptr);
      ASSERT_NE(b.monospace[i], nullptr);
      EXPECT_EQ(b.proportional[i]->FontSize, a.proportional[i]->FontSize);
      EXPECT_EQ(b.monospace[i]->FontSize, a.monospace[i]->FontSize);
      EXPECT_EQ(b.proportional[i]->FindGlyph(u'Å')->U0, a.proportional[i]->FindGlyph(u'Å')->U0);
    }
    // Whatever was written in place of the file is the same too, and a
    // later start finds it good.
    EXPECT_EQ(fs::is_regular_file(files[1]), fs::is_regular_file(files[0]));
    if (fs::is_regular_file(files[0])) {
      EXPECT_EQ(file_bytes(files[1]), file_bytes(files[0]));
      const FontInputs later = read_font_inputs(std::nullopt, latin_only(), files[1]);
      EXPECT_EQ(later.report.source, AtlasSource::Cache);
      EXPECT_EQ(later.atlas, inputs.atlas);
    }
  }
}

// The icons baked into the executable are the source art decoded and
// resized, pixel for pixel: the emblems at both sizes and the window icon.
TEST_F(StartupPrefetchTest, BakedIconsAreTheSourceArtResized) {
  Result<EmblemImages> emblems = make_emblem_images();
  ASSERT_TRUE(emblems.has_value());
  const RunnerOptions options = client_window_options();
  ASSERT_TRUE(options.icon.has_value());
  ASSERT_TRUE(options.icon->has_value());
  const struct {
    const char* art;
    const RgbaImage& made;
    u32 edge;
  } cases[] = {{"morrowgale_icon.png", emblems->hero, 128},
               {"morrowgale_icon.png", emblems->rail, 56},
               {"orlem_icon.png", **options.icon, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.art) + " at " + std::to_string(c.edge));
    const std::optional<std::vector<u8>> png = file_bytes(fs::path(TALVO_SOURCE_DIR) / "ui/assets" / c.art);
    ASSERT_TRUE(png.has_value());
    const Result<RgbaImage> art = decode_image(*png);
    ASSERT_TRUE(art.has_value());
    const RgbaImage expected = resize_lanczos3(*art, c.edge, c.edge);
    EXPECT_EQ(c.made.width, c.edge);
    EXPECT_EQ(c.made.height, c.edge);
    EXPECT_EQ(c.made.pixels, expected.pixels);
  }
}

// An icon asked for at a size it was not baked at, or one not baked, is an
// error, not pixels read past the end.
TEST_F(StartupPrefetchTest, ABakedIconIsOnlyGivenAtItsOwnSize) {
  EXPECT_TRUE(baked_image("morrowgale_icon_56.rgba", 56).has_value());
  EXPECT_FALSE(baked_image("morrowgale_icon_56.rgba", 128).has_value());
  EXPECT_FALSE(baked_image("morrowgale_icon.png", 56).has_value());
}

TEST_F(StartupPrefetchTest, APrefetchIsTakenOnceForTheEnvironmentsDataFolder) {
  EXPECT_FALSE(take_startup_prefetch().has_value());  // none begun
  setenv("LOCALAPPDATA", dir_.c_str(), 1);
  const fs::path data_dir = resolve_data_dir(process_env());

  begin_startup_prefetch();
  begin_startup_prefetch();  // still the one pending
  std::optional<StartupPrefetch> p = take_startup_prefetch();
  ASSERT_TRUE(p.has_value());
  EXPECT_FALSE(take_startup_prefetch().has_value());
  EXPECT_EQ(p->data_dir, data_dir);
  EXPECT_EQ(p->fonts.cache_file, font_atlas_cache_path(data_dir));
  // A fresh folder: nothing cached, so the worker baked the atlas, with a
  // CJK fallback only the first frame's part of it, and the cache a read on
  // this thread now finds is written by the bake of the whole.
  ASSERT_TRUE(p->fonts.atlas.has_value());
  EXPECT_EQ(p->fonts.report.source, AtlasSource::Baked);
  EXPECT_FALSE(p->fonts.report.cache_problem.has_value());
  // The same inputs a read on this thread finds, CJK fallback included.
  const std::optional<CjkFallback> cjk = find_cjk_fallback_mapped(kCjkFontCandidates);
  EXPECT_EQ(p->cjk.has_value(), cjk.has_value());
  const FontInputs first_read = read_font_inputs(cjk, disk_file_reader(), font_atlas_cache_path(data_dir));
  EXPECT_EQ(p->fonts.key, first_read.key);
  EXPECT_EQ(p->fonts.latin, first_read.latin);
  EXPECT_EQ(p->fonts.mono, first_read.mono);
  EXPECT_EQ(p->fonts.cjk.has_value(), first_read.cjk.has_value());
  const bool partial = cjk && cjk->usable;
  EXPECT_EQ(p->fonts.atlas_complete, !partial);
  EXPECT_EQ(first_read.report.source, partial ? AtlasSource::Baked : AtlasSource::Cache);
  std::optional<AtlasSnapshot> whole = p->fonts.atlas;
  if (partial) {
    AtlasCompletion completion(p->cjk, std::move(p->fonts));
    (void)completion.take();
    whole = completion.snapshot();
  }
  const FontInputs here = read_font_inputs(cjk, disk_file_reader(), font_atlas_cache_path(data_dir));
  EXPECT_EQ(here.report.source, AtlasSource::Cache);
  EXPECT_EQ(here.atlas, whole);
  ASSERT_TRUE(p->emblems.has_value());
  Result<EmblemImages> emblems = make_emblem_images();
  ASSERT_TRUE(emblems.has_value());
  EXPECT_EQ(p->emblems->hero.pixels, emblems->hero.pixels);
  EXPECT_EQ(p->emblems->rail.pixels, emblems->rail.pixels);
}

// A client built the way the executable builds it: fonts from disk, the
// prefetch begun first.
class PrefetchedClientTest : public UiFrameTest {
 protected:
  void TearDown() override {
    UiFrameTest::TearDown();
    if (saved_local_) setenv("LOCALAPPDATA", saved_local_->c_str(), 1);
    else unsetenv("LOCALAPPDATA");
  }
  std::optional<std::string> saved_local_ =
      std::getenv("LOCALAPPDATA") ? std::optional<std::string>(std::getenv("LOCALAPPDATA")) : std::nullopt;
};

TEST_F(PrefetchedClientTest, AClientBuiltFromThePrefetchHasTheAtlasAndEmblemsOfADirectStart) {
  setenv("LOCALAPPDATA", dir_.c_str(), 1);
  const fs::path data_dir = resolve_data_dir(process_env());
  begin_startup_prefetch();

  env_["TALVO_RELAY_URL"] = testing::TestRelay::refused_base_url();
  ClientAppDeps deps;
  deps.env = [this](const char* name) -> std::optional<std::string> {
    auto it = env_.find(name);
    if (it == env_.end()) return std::nullopt;
    return it->second;
  };
  deps.clock = &clock_;
  deps.data_dir = data_dir;
  deps.self_update_at_start = false;
  std::map<std::string, RgbaImage, std::less<>> textures;
  deps.make_texture = [&textures](std::string_view name, const RgbaImage& image) {
    textures[std::string(name)] = image;
    return ImTextureID{};
  };
  app_ = client_app_new(std::move(deps));
  EXPECT_FALSE(take_startup_prefetch().has_value());  // taken by the client

  // With a CJK fallback the first frame's part of the atlas, the rest
  // completed after it.
  const std::optional<CjkFallback> cjk = find_cjk_fallback_mapped(kCjkFontCandidates);
  EXPECT_EQ(atlas_completion_pending(), cjk && cjk->usable);
  EXPECT_EQ(complete_fonts(app_->fonts, *ImGui::GetIO().Fonts, true), cjk && cjk->usable);
  EXPECT_FALSE(atlas_completion_pending());

  // The atlas a bake from the same files makes, without any cache.
  EXPECT_EQ(app_->cjk_registered, cjk.has_value());
  ImFontAtlas direct;
  build_fonts(direct, cjk, disk_file_reader());
  EXPECT_EQ(snapshot_atlas(*ImGui::GetIO().Fonts), snapshot_atlas(direct));
  EXPECT_EQ(app_->fonts.proportional[0], ImGui::GetIO().Fonts->Fonts[0]);
  // Its fonts were made on the prefetch thread: they belong to the context's
  // atlas and find their glyphs as the direct build's do.
  const ImFontAtlas& installed = *ImGui::GetIO().Fonts;
  ASSERT_EQ(installed.Fonts.Size, direct.Fonts.Size);
  for (int i = 0; i < installed.Fonts.Size; ++i) {
    const ImFont &a = *installed.Fonts[i], &b = *direct.Fonts[i];
    EXPECT_EQ(a.ContainerAtlas, &installed);
    EXPECT_EQ(a.IndexLookup.Size, b.IndexLookup.Size);
    EXPECT_EQ(a.FallbackGlyph->Codepoint, b.FallbackGlyph->Codepoint);
    for (ImWchar c : {ImWchar{'W'}, ImWchar{'\t'}, ImWchar{0x8A2D}, ImWchar{0xFFFD}})
      EXPECT_EQ(a.GetCharAdvance(c), b.GetCharAdvance(c)) << i << " " << c;
  }
  EXPECT_TRUE(fs::exists(font_atlas_cache_path(data_dir)));  // written for the next start

  Result<EmblemImages> emblems = make_emblem_images();
  ASSERT_TRUE(emblems.has_value());
  ASSERT_TRUE(textures.contains("morrowgale_hero_128"));
  ASSERT_TRUE(textures.contains("morrowgale_rail_56"));
  EXPECT_EQ(textures["morrowgale_hero_128"].pixels, emblems->hero.pixels);
  EXPECT_EQ(textures["morrowgale_rail_56"].pixels, emblems->rail.pixels);
}

// A start without the cache bakes for its first frame the faces' ranges
// and the CJK glyphs of the interface texts in its language, U+FFFD standing
// in for every other, and caches nothing; each glyph it has is the whole
// atlas's glyph, so nothing moves when the whole one replaces it. The
// completion bakes the whole atlas a direct build makes and writes the cache.
TEST_F(StartupPrefetchTest, TheFirstFrameHasItsLanguagesGlyphsAndTheCompletionTheWholeAtlas) {
  const std::optional<CjkFallback> cjk = find_cjk_fallback_mapped(kCjkFontCandidates);
  if (!cjk || !cjk->usable) GTEST_SKIP() << "no CJK font installed";
  std::optional<AtlasSnapshot> whole;
  for (bool japanese : {false, true}) {
    SCOPED_TRACE(japanese ? "Japanese" : "English");
    const fs::path file = dir_ / (japanese ? "ja" : "en") / "font_atlas.bin";
    fs::create_directories(file.parent_path());
    FontInputs in = read_font_inputs(cjk, disk_file_reader(), file);
    bake_first_frame_fonts(in, japanese);
    ASSERT_TRUE(in.atlas.has_value());
    EXPECT_FALSE(in.atlas_complete);
    EXPECT_FALSE(fs::exists(file));
    ImFontAtlas first;
    const UiFonts f = build_fonts_from(first, in);
    for (const ImFont* font : {f.proportional[0], f.proportional[1], f.monospace[0], f.monospace[1]}) {
      ASSERT_NE(font, nullptr);
      EXPECT_EQ(font->FallbackChar, 0xFFFD);
      EXPECT_NE(font->FindGlyphNoFallback(u'W'), nullptr);
      EXPECT_NE(font->FindGlyphNoFallback(u'日'), nullptr);  // the language button's tip in both
      EXPECT_EQ(font->FindGlyphNoFallback(u'設') != nullptr, japanese);  // 設定, in the Japanese texts only
    }
    if (japanese) continue;

    AtlasCompletion completion(cjk, std::move(in));
    EXPECT_FALSE(completion.ready());  // not begun
    ImFontAtlas complete;
    completion.take().install(complete);
    whole = completion.snapshot();
    ImFontAtlas direct;
    build_fonts(direct, cjk, disk_file_reader());
    EXPECT_EQ(snapshot_atlas(complete), snapshot_atlas(direct));
    const FontInputs later = read_font_inputs(cjk, disk_file_reader(), file);
    EXPECT_EQ(later.report.source, AtlasSource::Cache);
    EXPECT_EQ(later.atlas, whole);

    // Every glyph of the part, as the whole atlas has it but for where its
    // pixels are.
    const UiFonts w = fonts_of_atlas(complete);
    int compared = 0;
    for (std::size_t i = 0; i < kBakedFontSizes.size(); ++i)
      for (const auto& [a, b] : {std::pair{f.proportional[i], w.proportional[i]}, std::pair{f.monospace[i], w.monospace[i]}}) {
        EXPECT_EQ(a->Ascent, b->Ascent);
        EXPECT_EQ(a->Descent, b->Descent);
        for (const ImFontGlyph& g : a->Glyphs) {
          if (g.Codepoint == 0xFFFD) continue;  // the part's own stand-in
          const ImFontGlyph* h = b->FindGlyphNoFallback(static_cast<ImWchar>(g.Codepoint));
          ASSERT_NE(h, nullptr) << g.Codepoint;
          EXPECT_EQ(std::tuple(g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1), std::tuple(h->AdvanceX, h->X0, h->Y0, h->X1, h->Y1))
              << g.Codepoint;
          ++compared;
        }
      }
    EXPECT_GT(compared, 4 * 200);
  }
}

// Text the first frame's part lacks, drawn before the whole atlas is in:
// the frame draws U+FFFD in its place and is found out; once the completion
// is installed the same text draws its own glyphs and nothing is missing.
TEST_F(StartupPrefetchTest, TextTheFirstPartLacksIsDrawnWithTheWholeAtlas) {
  const std::optional<CjkFallback> cjk = find_cjk_fallback_mapped(kCjkFontCandidates);
  if (!cjk || !cjk->usable) GTEST_SKIP() << "no CJK font installed";
  FontInputs in = read_font_inputs(cjk, disk_file_reader(), std::nullopt);
  bake_first_frame_fonts(in, false);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(640, 480);
  io.DeltaTime = 1.0f / 60.0f;
  UiFonts fonts = build_fonts_from(*io.Fonts, in);
  keep_atlas_completion(std::make_unique<AtlasCompletion>(cjk, std::move(in)));

  // Whether the frame drew a missing glyph, and the glyphs its text was
  // drawn with (by their texture coordinates).
  const auto draw = [&](const char* text, FontFamily family) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("text");
    {
      const FontScope scope(fonts, 11.0f, family);
      ImGui::TextUnformatted(text);
    }
    ImGui::End();
    ImGui::Render();
    return draws_missing_glyph(fonts, *ImGui::GetDrawData());
  };
  const auto drawn_with = [](const ImFontGlyph* g) {
    const ImDrawData& d = *ImGui::GetDrawData();
    for (int l = 0; l < d.CmdListsCount; ++l)
      for (const ImDrawVert& v : d.CmdLists[l]->VtxBuffer)
        if (v.uv.x == g->U0 && v.uv.y == g->V0) return true;
    return false;
  };
  for (FontFamily family : {FontFamily::Proportional, FontFamily::Monospace}) {
    EXPECT_FALSE(draw("Switch Language: English / 日本語", family));
    EXPECT_TRUE(draw("表示言語を設定", family));
  }
  EXPECT_TRUE(atlas_completion_pending());

  EXPECT_TRUE(complete_fonts(fonts, *io.Fonts, true));
  EXPECT_FALSE(atlas_completion_pending());
  EXPECT_FALSE(complete_fonts(fonts, *io.Fonts, true));  // nothing more to install
  for (FontFamily family : {FontFamily::Proportional, FontFamily::Monospace}) {
    EXPECT_FALSE(draw("表示言語を設定", family));
    const ImFont* font = pick_font(fonts, 11.0f, family).font;
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->ContainerAtlas, io.Fonts);
    for (char16_t c : std::u16string_view(u"表示言語を設定")) {
      const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
      ASSERT_NE(g, nullptr) << static_cast<int>(c);
      EXPECT_TRUE(drawn_with(g)) << static_cast<int>(c);
    }
  }
}

}  // namespace
}  // namespace talvo::test
