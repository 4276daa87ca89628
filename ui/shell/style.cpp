#include "ui/shell/style.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <stb_truetype.h>

namespace talvo {

// [SECTION] Style

void apply_style(u8 palette_index, ImGuiStyle& style) {
  const StylePalette& p = kStylePalettes[palette_index % kPaletteCount];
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
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
  };
}

namespace {

bool parses_as_font(const std::vector<u8>& bytes) {
  if (bytes.size() < 12) return false;
  const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
  if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) return false;
  stbtt_fontinfo info{};
  return stbtt_InitFont(&info, bytes.data(), offset) != 0;
}

// Latin with Latin-1, general punctuation (the bullet of the masked ZVID)
// and geometric shapes (the fullscreen button's square).
const ImWchar kDefaultRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x2190, 0x21FF, 0x25A0, 0x25FF, 0};

}  // namespace

std::optional<CjkFallback> find_cjk_fallback(std::span<const std::string_view> candidates, const FileReader& read) {
  for (std::string_view path : candidates) {
    std::optional<std::vector<u8>> bytes = read(std::filesystem::path(std::string(path)));
    if (!bytes || bytes->empty()) continue;
    CjkFallback found{std::string(path), std::move(*bytes), false};
    found.usable = parses_as_font(found.bytes);
    return found;
  }
  return std::nullopt;
}

UiFonts build_fonts(ImFontAtlas& atlas, const std::optional<CjkFallback>& cjk, const FileReader& read) {
  UiFonts fonts;
  std::optional<std::vector<u8>> base = read(std::filesystem::path(std::string(kDefaultFontPath)));
  const bool base_ok = base && parses_as_font(*base);
  const bool merge_cjk = cjk && cjk->usable;
  for (std::size_t i = 0; i < kBakedFontSizes.size(); ++i) {
    const f32 size = kBakedFontSizes[i];
    if (base_ok) {
      ImFontConfig cfg;
      cfg.FontDataOwnedByAtlas = true;
      cfg.OversampleH = 2;
      cfg.OversampleV = 1;
      // The atlas frees what it owns with IM_FREE.
      void* data = IM_ALLOC(base->size());
      std::copy(base->begin(), base->end(), static_cast<u8*>(data));
      fonts.proportional[i] = atlas.AddFontFromMemoryTTF(data, static_cast<int>(base->size()), size, &cfg,
                                                          kDefaultRanges);
    } else {
      ImFontConfig cfg;
      cfg.SizePixels = size;
      fonts.proportional[i] = atlas.AddFontDefault(&cfg);
    }
    if (merge_cjk) {
      ImFontConfig cfg;
      cfg.MergeMode = true;
      cfg.FontNo = 0;
      cfg.OversampleH = 1;
      cfg.OversampleV = 1;
      cfg.FontDataOwnedByAtlas = true;
      void* data = IM_ALLOC(cjk->bytes.size());
      std::copy(cjk->bytes.begin(), cjk->bytes.end(), static_cast<u8*>(data));
      atlas.AddFontFromMemoryTTF(data, static_cast<int>(cjk->bytes.size()), size, &cfg,
                                 atlas.GetGlyphRangesJapanese());
    }
  }
  return fonts;
}

FontScope::FontScope(const UiFonts& fonts, f32 points) {
  std::size_t pick = kBakedFontSizes.size() - 1;
  for (std::size_t i = 0; i < kBakedFontSizes.size(); ++i)
    if (kBakedFontSizes[i] >= points) {
      pick = i;
      break;
    }
  font_ = fonts.proportional[pick];
  if (font_ == nullptr) return;
  saved_scale_ = font_->Scale;
  font_->Scale = points / kBakedFontSizes[pick];
  ImGui::PushFont(font_);
}

FontScope::~FontScope() {
  if (font_ == nullptr) return;
  // Restore first: PopFont recomputes the size from the outer font's scale.
  font_->Scale = saved_scale_;
  ImGui::PopFont();
}

}  // namespace talvo
