#include "ui/shell/style.hpp"

#include <algorithm>
#include <future>
#include <iterator>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stb_truetype.h>

#include "base/blake3.hpp"
#include "base/file_io.hpp"
#include "base/store_file.hpp"
#include "base/unicode.hpp"
#include "ui/shell/font_atlas_cache.hpp"
#include "ui/shell/startup_prefetch.hpp"
#include "ui/shell/ui_strings.hpp"

namespace talvo {

// [SECTION] Style

namespace {
// ImGui and its style belong to the UI thread.
thread_local u8 g_style_palette = 0;
}  // namespace

StateOutlines current_state_outlines() { return state_outlines(g_style_palette); }

void paint_state_outline(f32 thickness) {
  if (!ImGui::IsItemHovered()) return;
  const StateOutlines o = current_state_outlines();
  const Rgba c = ImGui::IsItemActive() ? o.pressed : o.hovered;
  ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), to_imu32(c), 0.0f, 0,
                                      thickness);
}

void apply_style(u8 palette_index, ImGuiStyle& style) {
  const StylePalette& p = kStylePalettes[palette_index % kPaletteCount];
  g_style_palette = static_cast<u8>(palette_index % kPaletteCount);
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);
  ImVec4* c = style.Colors;
  const ImVec4 accent = to_imvec4(p.accent);
  const ImVec4 frame = to_imvec4(p.frame);
  const ImVec4 hover = to_imvec4(premultiplied_to_straight(p.hover_fill));
  const ImVec4 black = to_imvec4(kBlack);
  const ImVec4 sunken = to_imvec4(kSunken);

  c[ImGuiCol_Text] = accent;
  c[ImGuiCol_WindowBg] = black;
  c[ImGuiCol_ChildBg] = black;
  c[ImGuiCol_PopupBg] = black;
  c[ImGuiCol_MenuBarBg] = black;
  c[ImGuiCol_TableRowBg] = black;
  c[ImGuiCol_TableRowBgAlt] = black;
  c[ImGuiCol_FrameBg] = sunken;
  c[ImGuiCol_FrameBgHovered] = hover;
  c[ImGuiCol_FrameBgActive] = sunken;
  c[ImGuiCol_ScrollbarBg] = sunken;
  c[ImGuiCol_Border] = frame;
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_Button] = black;
  c[ImGuiCol_ButtonHovered] = hover;
  c[ImGuiCol_ButtonActive] = black;
  c[ImGuiCol_Header] = black;
  c[ImGuiCol_HeaderHovered] = hover;
  c[ImGuiCol_HeaderActive] = black;
  c[ImGuiCol_CheckMark] = accent;
  c[ImGuiCol_SliderGrab] = accent;
  c[ImGuiCol_SliderGrabActive] = to_imvec4(p.active_outline);
  c[ImGuiCol_Separator] = frame;
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0);  // no halo behind pop-ups

  style.WindowBorderSize = 1.0f;
  style.FrameBorderSize = 1.0f;
  style.PopupBorderSize = 1.0f;
  style.ChildBorderSize = 1.0f;
  style.WindowRounding = 0.0f;
  style.ChildRounding = 0.0f;
  style.PopupRounding = 0.0f;
  style.FrameRounding = 0.0f;
  style.GrabRounding = 0.0f;
  style.TabRounding = 0.0f;
  style.ScrollbarRounding = 0.0f;
}

// [SECTION] Fonts

FileReader disk_file_reader() {
  return [](const std::filesystem::path& path) -> std::optional<std::vector<u8>> {
    Result<std::string> bytes = read_file_bytes(path, kFontFileMaxBytes);
    if (!bytes) return std::nullopt;
    return std::vector<u8>(bytes->begin(), bytes->end());
  };
}

namespace {

bool parses_as_font(std::span<const u8> bytes) {
  if (bytes.size() < 12) return false;
  const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
  if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) return false;
  stbtt_fontinfo info{};
  return stbtt_InitFont(&info, bytes.data(), offset) != 0;
}

// Latin with Latin-1, general punctuation (the bullet of the masked ZVID)
// and geometric shapes (the fullscreen button's square).
const ImWchar kDefaultRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x2190, 0x21FF, 0x25A0, 0x25FF, 0};
// The same and U+FFFD, for the first frame's part of the atlas: the glyph it
// draws for every glyph it left out (ImGui would draw '?', which the
// interface's texts hold too).
const ImWchar kFirstFrameFaceRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x2190, 0x21FF,
                                         0x25A0, 0x25FF, 0xFFFD, 0xFFFD, 0};

// Kana and kanji common in the interface's Japanese texts: the sample whose
// median ink height the CJK fallback is sized by.
constexpr std::u16string_view kCjkSample =
    u"あいうえおかきくけこさしすせそたちつてとなにのはまみもやよらりるれろをん"
    u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモラリルレロン"
    u"日本語設定表示言語音声出力環境戦闘効果保存先配信経歴所持品装備公開範囲新確認";

// Ink height of a glyph in font units; 0 when it has none.
int ink_height(const stbtt_fontinfo& info, int codepoint) {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (stbtt_FindGlyphIndex(&info, codepoint) == 0) return 0;
  if (stbtt_GetCodepointBox(&info, codepoint, &x0, &y0, &x1, &y1) == 0) return 0;
  return y1 - y0;
}

bool init_font(stbtt_fontinfo& info, std::span<const u8> bytes) {
  if (!parses_as_font(bytes)) return false;
  return stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)) != 0;
}

// What is merged into each face and how; changing any of it changes the
// cache key (bump the recipe version with it).
constexpr std::string_view kAtlasRecipe =
    "talvo atlas recipe 3: latin 2x1 oversampled, cjk 1x1, japanese ranges, each face baked apart 1024 wide and "
    "stacked";

struct FontSource {
  std::string_view role;
  std::optional<std::span<const u8>> bytes;  // usable font bytes, or none
};

Blake3Hash atlas_key(std::span<const FontSource> sources) {
  Blake3Hasher h;
  h.update(kAtlasRecipe).update(std::string_view(IMGUI_VERSION));
  for (f32 size : kBakedFontSizes) h.update(std::span(reinterpret_cast<const u8*>(&size), sizeof size));
  for (const FontSource& s : sources) {
    h.update(s.role);
    const u64 n = s.bytes ? s.bytes->size() : 0;
    h.update(std::span(reinterpret_cast<const u8*>(&n), sizeof n));
    if (s.bytes) h.update(blake3(*s.bytes));
  }
  return h.finalize();
}

std::array<FontSource, 3> font_sources(const FontInputs& in) {
  return {{
      {"proportional", in.latin ? std::optional<std::span<const u8>>(*in.latin) : std::nullopt},
      {"monospace", in.mono ? std::optional<std::span<const u8>>(*in.mono) : std::nullopt},
      {"cjk", in.cjk},
  }};
}

// The font files as the file system sees them: for each role its path,
// whether its bytes were taken and how many, and the file's device, inode,
// size and modification and change times, taken before its bytes are read.
// Files that keep all of these kept their bytes, so a cache written with the
// same identity holds the key those bytes hash to.
//
// File times come from a coarse clock: a file changed within the same tick
// as its last change may keep its times. Only files whose times are before
// the moment this start began looking at them are identified: any later
// change then stamps a later time. None when a face's bytes cannot be tied to
// a file settled on disk: its bytes are hashed this start.
struct FontFileIdentity {
  std::string_view role;
  std::string_view path;
  std::optional<struct stat> st;
};

timespec coarse_now() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return t;
}

bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// A mapped file (`mapped` its fstat when mapped) is the path's file as long
// as device and inode agree; its bytes are read through the mapping later.
FontFileIdentity identify_font_file(std::string_view role, std::string_view path,
                                    const std::optional<struct stat>& mapped = std::nullopt) {
  FontFileIdentity id{role, path, std::nullopt};
  struct stat st {};
  if (path.empty() || ::stat(std::string(path).c_str(), &st) != 0) return id;
  if (mapped && (mapped->st_dev != st.st_dev || mapped->st_ino != st.st_ino)) return id;
  id.st = st;
  return id;
}

std::optional<Blake3Hash> font_identity(std::span<const FontFileIdentity> files, std::span<const FontSource> sources,
                                        const timespec& looked_at) {
  Blake3Hasher h;
  h.update(kAtlasRecipe).update(std::string_view(IMGUI_VERSION));
  const auto put = [&h](auto v) { h.update(std::span(reinterpret_cast<const u8*>(&v), sizeof v)); };
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FontFileIdentity& f = files[i];
    const std::optional<std::span<const u8>>& bytes = sources[i].bytes;
    h.update(f.role);
    put(static_cast<u64>(f.path.size()));
    h.update(f.path);
    put(static_cast<u8>(bytes ? 1 : 0));
    put(static_cast<u64>(bytes ? bytes->size() : 0));
    put(static_cast<u8>(f.st ? 1 : 0));
    if (!f.st) {
      if (bytes) return std::nullopt;
      continue;
    }
    const struct stat& st = *f.st;
    if (bytes && static_cast<u64>(st.st_size) != bytes->size()) return std::nullopt;
    if (!before(st.st_mtim, looked_at) || !before(st.st_ctim, looked_at)) return std::nullopt;
    put(static_cast<u64>(st.st_dev));
    put(static_cast<u64>(st.st_ino));
    put(static_cast<i64>(st.st_size));
    put(static_cast<i64>(st.st_mtim.tv_sec));
    put(static_cast<i64>(st.st_mtim.tv_nsec));
    put(static_cast<i64>(st.st_ctim.tv_sec));
    put(static_cast<i64>(st.st_ctim.tv_nsec));
  }
  return h.finalize();
}

// ImGui copies the bytes of a face it does not own when the face is added:
// for the CJK fallback tens of megabytes of fresh pages, once per part of the
// bake. The bake's faces are lent to the atlas as its own instead and taken
// back before it would free them; the caller keeps them alive meanwhile.
class LentFaces {
 public:
  explicit LentFaces(ImFontAtlas& atlas) : atlas_(atlas) {}
  ~LentFaces() {
    for (ImFontConfig& cfg : atlas_.ConfigData)
      if (std::find(lent_.begin(), lent_.end(), cfg.FontData) != lent_.end()) cfg.FontDataOwnedByAtlas = false;
  }
  LentFaces(const LentFaces&) = delete;
  LentFaces& operator=(const LentFaces&) = delete;

  ImFont* add(std::span<const u8> bytes, f32 size, ImFontConfig cfg, const ImWchar* ranges) {
    void* data = const_cast<u8*>(bytes.data());  // read, never written
    lent_.push_back(data);
    cfg.FontDataOwnedByAtlas = true;
    return atlas_.AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), size, &cfg, ranges);
  }

 private:
  ImFontAtlas& atlas_;
  std::vector<const void*> lent_;
};

// Adds a face at `size`; ImGui's built-in face when there are no bytes.
ImFont* add_face(ImFontAtlas& atlas, LentFaces& faces, std::optional<std::span<const u8>> bytes, f32 size,
                 const ImWchar* ranges) {
  if (!bytes) {
    ImFontConfig cfg;
    cfg.SizePixels = size;
    const std::unique_lock lock = lock_builtin_font();
    return atlas.AddFontDefault(&cfg);
  }
  ImFontConfig cfg;
  cfg.OversampleH = 2;
  cfg.OversampleV = 1;
  return faces.add(*bytes, size, cfg, ranges);
}

void merge_cjk(LentFaces& faces, std::span<const u8> cjk, f32 size, const ImWchar* ranges) {
  ImFontConfig cfg;
  cfg.MergeMode = true;
  cfg.FontNo = 0;
  cfg.OversampleH = 1;
  cfg.OversampleV = 1;
  faces.add(cjk, size, cfg, ranges);
}

// The fonts in the atlas's order: each family's sizes, proportional first.
UiFonts fonts_of(const ImFontAtlas& atlas) {
  UiFonts fonts;
  const std::size_t n = kBakedFontSizes.size();
  for (std::size_t i = 0; i < n; ++i) {
    fonts.proportional[i] = i < static_cast<std::size_t>(atlas.Fonts.Size) ? atlas.Fonts[static_cast<int>(i)] : nullptr;
    fonts.monospace[i] = n + i < static_cast<std::size_t>(atlas.Fonts.Size) ? atlas.Fonts[static_cast<int>(n + i)] : nullptr;
  }
  return fonts;
}

}  // namespace

std::optional<CjkFallback> find_cjk_fallback_mapped(std::span<const std::string_view> candidates) {
  for (std::string_view path : candidates) {
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    void* at = MAP_FAILED;
    std::size_t size = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<u64>(st.st_size) <= kFontFileMaxBytes) {
      size = static_cast<std::size_t>(st.st_size);
      at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
    if (at == MAP_FAILED) continue;
    CjkFallback found;
    found.path = std::string(path);
    found.mapping = std::shared_ptr<const void>(at, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
    found.mapped = std::span<const u8>(static_cast<const u8*>(at), size);
    found.mapped_stat = st;
    found.usable = parses_as_font(found.mapped);
    return found;
  }
  return std::nullopt;
}

std::optional<CjkFallback> find_cjk_fallback(std::span<const std::string_view> candidates, const FileReader& read) {
  for (std::string_view path : candidates) {
    std::optional<std::vector<u8>> bytes = read(std::filesystem::path(std::string(path)));
    if (!bytes || bytes->empty()) continue;
    CjkFallback found;
    found.path = std::string(path);
    found.bytes = std::move(*bytes);
    found.usable = parses_as_font(found.bytes);
    return found;
  }
  return std::nullopt;
}

f32 cjk_merge_size(std::span<const u8> latin, std::span<const u8> cjk, f32 latin_size) {
  stbtt_fontinfo l{}, c{};
  if (!init_font(l, latin) || !init_font(c, cjk)) return latin_size;
  const int cap = ink_height(l, 'H');
  std::vector<int> heights;
  for (char16_t ch : kCjkSample)
    if (int h = ink_height(c, ch); h > 0) heights.push_back(h);
  if (cap <= 0 || heights.empty()) return latin_size;
  std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
  const f32 median = static_cast<f32>(heights[heights.size() / 2]);
  // Pixels per font unit at a size: size / (ascent - descent) for either face.
  const f32 cap_px = latin_size * stbtt_ScaleForPixelHeight(&l, 1.0f) * static_cast<f32>(cap);
  return cap_px / (median * stbtt_ScaleForPixelHeight(&c, 1.0f));
}

std::unique_lock<std::mutex> lock_builtin_font() {
  static std::mutex m;
  return std::unique_lock(m);
}

std::filesystem::path font_atlas_cache_path(const std::filesystem::path& data_dir) {
  return data_dir / "cache" / "font_atlas.bin";
}

FontInputs read_font_inputs(const std::optional<CjkFallback>& cjk, const FileReader& read,
                            const std::optional<std::filesystem::path>& cache_file) {
  FontInputs in;
  auto face = [&](std::string_view path) -> std::optional<std::vector<u8>> {
    std::optional<std::vector<u8>> bytes = read(std::filesystem::path(std::string(path)));
    if (bytes && !parses_as_font(*bytes)) bytes.reset();
    return bytes;
  };
  // Each file's identity is taken before its bytes: a file that changes in
  // between shows another identity at the next start.
  const timespec looked_at = coarse_now();
  const std::array<FontFileIdentity, 3> files = {{
      identify_font_file("proportional", kDefaultFontPath),
      identify_font_file("monospace", kMonoFontPath),
      cjk ? identify_font_file("cjk", cjk->path, cjk->mapped_stat) : identify_font_file("cjk", {}),
  }};
  in.latin = face(kDefaultFontPath);
  in.mono = face(kMonoFontPath);
  if (cjk && cjk->usable) in.cjk = cjk->data();
  const std::array<FontSource, 3> sources = font_sources(in);
  if (const std::optional<Blake3Hash> identity = font_identity(files, sources, looked_at)) in.font_identity = *identity;
  in.cache_file = cache_file;
  // The key of the font bytes: from the cache file when the files are the
  // ones it was baked from, else by hashing every byte (tens of megabytes
  // with the CJK fallback).
  const auto hash_key = [&] {
    in.key = atlas_key(sources);
    in.hashed_font_bytes = true;
  };

  // A cache baked from the same bytes by the same recipe.
  in.may_write_cache = cache_file.has_value();
  // Without a cache to check, the key is needed only when a bake writes one:
  // that bake hashes the bytes (write_atlas_cache), after the first frame.
  if (cache_file) {
    const StoreFileRead file = read_store_file(*cache_file, store_file_now(), kAtlasCacheMaxBytes);
    if (file.state == StoreFileState::SetAside || file.state == StoreFileState::Held) {
      in.report.notice = store_file_notice(file, *cache_file);
      in.report.cache_problem = file.problem;
      in.may_write_cache = file.state != StoreFileState::Held;
    }
    if (file.state == StoreFileState::Read) {
      const std::span<const u8> bytes(reinterpret_cast<const u8*>(file.bytes.data()), file.bytes.size());
      const std::optional<AtlasCacheKeys> stored = atlas_cache_keys(bytes);
      if (stored && in.font_identity != Blake3Hash{} && stored->font_identity == in.font_identity) {
        in.key = stored->key;
      } else {
        hash_key();
      }
      Result<AtlasSnapshot> cached = decode_atlas_cache(bytes, in.key);
      if (cached && cached->fonts.size() == 2 * kBakedFontSizes.size()) {
        in.atlas = std::move(*cached);
        in.report.source = AtlasSource::Cache;
        // The same bytes under a new identity (a file touched or settled
        // since): written with it, the next start needs no hash.
        if (in.hashed_font_bytes && in.font_identity != Blake3Hash{} && in.may_write_cache &&
            (!stored || stored->font_identity != in.font_identity)) {
          if (Result<void> w = write_file_atomic(*cache_file, encode_atlas_cache(in.key, *in.atlas, in.font_identity),
                                                 FileAccess::OwnerOnly);
              !w)
            in.report.cache_problem = w.error().to_string();
        }
      } else {
        in.report.cache_problem = cached ? std::string("font atlas cache damaged: wrong number of fonts")
                                         : cached.error().to_string();
      }
    }
  }
  return in;
}

UiFonts build_fonts(ImFontAtlas& atlas, const std::optional<CjkFallback>& cjk, const FileReader& read,
                    const std::optional<std::filesystem::path>& cache_file, FontBuildReport* report) {
  return build_fonts_from(atlas, read_font_inputs(cjk, read, cache_file), report);
}

namespace {

// Each part of the atlas is one face at one size with the CJK fallback merged
// in (thousands of glyphs), baked in an atlas of its own on a thread of its
// own and dropped once its snapshot is taken; the parts are then stacked.
// The snapshots hold no reference to the font bytes, and the bake leaves the
// context's atlas alone, so it may run off the UI thread.
constexpr int kAtlasPartWidth = 1024;

AtlasSnapshot bake_atlas_part(std::optional<std::span<const u8>> face, std::optional<std::span<const u8>> cjk,
                              f32 size, const ImWchar* face_ranges, const ImWchar* cjk_ranges, bool first) {
  ImFontAtlas atlas;
  atlas.TexDesiredWidth = kAtlasPartWidth;
  // Only the first part keeps the cursors and lines; the stack's height is
  // the parts' sum.
  atlas.Flags = ImFontAtlasFlags_NoPowerOfTwoHeight;
  if (!first) atlas.Flags |= ImFontAtlasFlags_NoMouseCursors | ImFontAtlasFlags_NoBakedLines;
  LentFaces lent(atlas);
  add_face(atlas, lent, face, size, face_ranges);
  if (cjk) merge_cjk(lent, *cjk, face ? cjk_merge_size(*face, *cjk, size) : size, cjk_ranges);
  atlas.Build();
  return snapshot_atlas(atlas);
}

// ImGui unpacks its Japanese ranges into a static table on first use, which
// two bakes on two threads would race for: the first caller here unpacks
// them, once, and every bake takes them from here.
const ImWchar* japanese_ranges() {
  static const ImWchar* const ranges = ImFontAtlas().GetGlyphRangesJapanese();
  return ranges;
}

// A bake off the first frame's path yields the processor to the UI thread
// and to the start-up's network work: on a machine of two cores its parts
// would otherwise take the frames right after the first.
void lower_this_thread_priority() { (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10); }

AtlasSnapshot bake_atlas(const FontInputs& in, const ImWchar* face_ranges, const ImWchar* cjk_ranges,
                         bool background) {
  struct Part {
    std::optional<std::span<const u8>> face;
    f32 size;
  };
  std::vector<Part> parts;
  for (const std::optional<std::vector<u8>>* face : {&in.latin, &in.mono})
    for (f32 size : kBakedFontSizes)
      parts.push_back({*face ? std::optional<std::span<const u8>>(**face) : std::nullopt, size});
  const auto bake = [&](std::size_t i) {
    if (background) lower_this_thread_priority();
    return bake_atlas_part(parts[i].face, in.cjk, parts[i].size, face_ranges, cjk_ranges, i == 0);
  };
  std::vector<std::future<AtlasSnapshot>> others;
  for (std::size_t i = 1; i < parts.size(); ++i) others.push_back(std::async(std::launch::async, bake, i));
  std::vector<AtlasSnapshot> baked;
  baked.push_back(bake(0));
  for (std::future<AtlasSnapshot>& f : others) baked.push_back(f.get());
  return stack_atlases(baked);
}

AtlasSnapshot bake_atlas(const FontInputs& in) { return bake_atlas(in, kDefaultRanges, japanese_ranges(), false); }

// Replaces the cache file with the bake, when the file may be written; why
// it could not be.
std::optional<std::string> write_atlas_cache(const FontInputs& in, const AtlasSnapshot& snapshot) {
  if (!in.may_write_cache || !in.cache_file) return std::nullopt;
  const Blake3Hash key = in.key != Blake3Hash{} ? in.key : atlas_key(font_sources(in));
  Result<void> written = write_file_atomic(*in.cache_file, encode_atlas_cache(key, snapshot, in.font_identity),
                                          FileAccess::OwnerOnly);
  if (!written) return written.error().to_string();
  return std::nullopt;
}

}  // namespace

void bake_font_inputs(FontInputs& in) {
  if (in.atlas && in.atlas_complete) return;
  AtlasSnapshot snapshot = bake_atlas(in, kDefaultRanges, japanese_ranges(), !in.atlas_complete);
  if (in.may_write_cache && in.cache_file && in.key == Blake3Hash{}) {
    in.key = atlas_key(font_sources(in));
    in.hashed_font_bytes = true;
  }
  if (std::optional<std::string> problem = write_atlas_cache(in, snapshot)) in.report.cache_problem = std::move(problem);
  in.atlas = std::move(snapshot);
  in.atlas_complete = true;
  in.report.source = AtlasSource::Baked;
}

std::vector<ImWchar> first_frame_cjk_ranges(bool japanese) {
  std::vector<ImWchar> chars;
  const auto in_faces = [](char32_t c) {
    for (const ImWchar* r = kDefaultRanges; r[0] != 0; r += 2)
      if (c >= r[0] && c <= r[1]) return true;
    return false;
  };
  for (std::string_view text : ui_strings(japanese).texts) {
    for (std::size_t at = 0; at < text.size();) {
      const std::optional<Utf8Char> c = decode_utf8_char(text, at);
      if (!c) break;
      at += c->length;
      if (c->code_point <= 0xFFFF && !in_faces(c->code_point)) chars.push_back(static_cast<ImWchar>(c->code_point));
    }
  }
  std::sort(chars.begin(), chars.end());
  chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
  std::vector<ImWchar> ranges;
  for (ImWchar c : chars) {
    if (!ranges.empty() && ranges.back() + 1 == c) ranges.back() = c;
    else ranges.insert(ranges.end(), {c, c});
  }
  ranges.push_back(0);
  return ranges;
}

void bake_first_frame_fonts(FontInputs& in, bool japanese) {
  if (in.atlas) return;
  // Without the CJK fallback the whole atlas is a few hundred glyphs.
  if (!in.cjk) return bake_font_inputs(in);
  const std::vector<ImWchar> ranges = first_frame_cjk_ranges(japanese);
  in.atlas = bake_atlas(in, kFirstFrameFaceRanges, ranges.data(), false);
  // ImGui draws '?' for a missing glyph when the font has one.
  for (AtlasFont& font : in.atlas->fonts)
    if (std::any_of(font.glyphs.begin(), font.glyphs.end(),
                    [](const AtlasGlyph& g) { return g.codepoint == IM_UNICODE_CODEPOINT_INVALID; }))
      font.fallback_char = IM_UNICODE_CODEPOINT_INVALID;
  in.atlas_complete = false;
  in.report.source = AtlasSource::Baked;
}

UiFonts build_fonts_from(ImFontAtlas& atlas, const FontInputs& in, FontBuildReport* report,
                         std::optional<PreparedAtlas> prepared) {
  FontBuildReport local;
  FontBuildReport& rep = report != nullptr ? *report : local;
  rep = in.report;
  if (in.atlas) {
    if (prepared) prepared->install(atlas);
    else restore_atlas(atlas, *in.atlas);
    return fonts_of(atlas);
  }
  const AtlasSnapshot snapshot = bake_atlas(in);
  restore_atlas(atlas, snapshot);
  if (std::optional<std::string> problem = write_atlas_cache(in, snapshot)) rep.cache_problem = std::move(problem);
  return fonts_of(atlas);
}

UiFonts fonts_of_atlas(const ImFontAtlas& atlas) { return fonts_of(atlas); }

BakedFont pick_font(const UiFonts& fonts, f32 points, FontFamily family) {
  const auto& faces = family == FontFamily::Monospace ? fonts.monospace : fonts.proportional;
  std::size_t pick = kBakedFontSizes.size() - 1;
  for (std::size_t i = 0; i < kBakedFontSizes.size(); ++i)
    if (kBakedFontSizes[i] >= points) {
      pick = i;
      break;
    }
  return {faces[pick], kBakedFontSizes[pick]};
}

FontScope::FontScope(const UiFonts& fonts, f32 points, FontFamily family) {
  const BakedFont baked = pick_font(fonts, points, family);
  font_ = baked.font;
  if (font_ == nullptr) return;
  saved_scale_ = font_->Scale;
  font_->Scale = points / baked.baked_size;
  ImGui::PushFont(font_);
}

FontScope::~FontScope() {
  if (font_ == nullptr) return;
  // Restore first: PopFont recomputes the size from the outer font's scale.
  font_->Scale = saved_scale_;
  ImGui::PopFont();
}

}  // namespace talvo
