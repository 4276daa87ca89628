#pragma once
// Small ImGui building blocks: RAII guards for Begin/End pairs, framed
// boxes, and the framed text buttons every screen shares.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "base/types.hpp"
#include "ui/shell/style.hpp"

namespace talvo {

// Call End whatever Begin returned.
class WindowGuard {
 public:
  WindowGuard(const char* name, bool* open, ImGuiWindowFlags flags) : visible_(ImGui::Begin(name, open, flags)) {}
  ~WindowGuard() { ImGui::End(); }
  WindowGuard(const WindowGuard&) = delete;
  WindowGuard& operator=(const WindowGuard&) = delete;
  explicit operator bool() const { return visible_; }

 private:
  bool visible_;
};

class ChildGuard {
 public:
  ChildGuard(const char* id, ImVec2 size, bool border, ImGuiWindowFlags flags)
      : visible_(ImGui::BeginChild(id, size, border, flags)) {}
  ~ChildGuard() { ImGui::EndChild(); }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  explicit operator bool() const { return visible_; }

 private:
  bool visible_;
};

// EndTable only when BeginTable returned true.
class TableGuard {
 public:
  TableGuard(const char* id, int columns, ImGuiTableFlags flags, ImVec2 outer_size = ImVec2(0, 0))
      : open_(ImGui::BeginTable(id, columns, flags, outer_size)) {}
  ~TableGuard() {
    if (open_) ImGui::EndTable();
  }
  TableGuard(const TableGuard&) = delete;
  TableGuard& operator=(const TableGuard&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_;
};

class IdGuard {
 public:
  explicit IdGuard(const char* id) { ImGui::PushID(id); }
  explicit IdGuard(int id) { ImGui::PushID(id); }
  ~IdGuard() { ImGui::PopID(); }
  IdGuard(const IdGuard&) = delete;
  IdGuard& operator=(const IdGuard&) = delete;
};

class StyleColorGuard {
 public:
  StyleColorGuard() = default;
  ~StyleColorGuard() { ImGui::PopStyleColor(count_); }
  StyleColorGuard(const StyleColorGuard&) = delete;
  StyleColorGuard& operator=(const StyleColorGuard&) = delete;
  StyleColorGuard& push(ImGuiCol idx, Rgba c) {
    ImGui::PushStyleColor(idx, to_imu32(c));
    ++count_;
    return *this;
  }

 private:
  int count_ = 0;
};

class StyleVarGuard {
 public:
  StyleVarGuard() = default;
  ~StyleVarGuard() { ImGui::PopStyleVar(count_); }
  StyleVarGuard(const StyleVarGuard&) = delete;
  StyleVarGuard& operator=(const StyleVarGuard&) = delete;
  StyleVarGuard& push(ImGuiStyleVar idx, float v) {
    ImGui::PushStyleVar(idx, v);
    ++count_;
    return *this;
  }
  StyleVarGuard& push(ImGuiStyleVar idx, ImVec2 v) {
    ImGui::PushStyleVar(idx, v);
    ++count_;
    return *this;
  }

 private:
  int count_ = 0;
};

// A black, undecorated, fixed window over a rectangle of the screen with
// an inner margin: the screens' panels. They stay behind every other window
// (ImGui keeps windows that never come to the front at the back from their
// first frame), over the frame's black clear, so they draw no black fill of
// their own: on a software renderer that fill is a pass over the whole
// screen each frame.
class ScreenPanel {
 public:
  static constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                             ImGuiWindowFlags_NoSavedSettings |
                                             ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground;
  ScreenPanel(const char* id, ImVec2 pos, ImVec2 size, ImVec2 padding) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    vars_.push(ImGuiStyleVar_WindowPadding, padding).push(ImGuiStyleVar_WindowBorderSize, 0.0f);
    window_.emplace(id, nullptr, kFlags);
  }
  explicit operator bool() const { return static_cast<bool>(*window_); }

 private:
  StyleVarGuard vars_;
  std::optional<WindowGuard> window_;
};

// A box filled and outlined behind its contents, drawn once the contents
// are known. With full_width it spans the available width.
class FramedBox {
 public:
  FramedBox(ImVec2 margin_x, ImVec2 margin_y, Rgba fill, Rgba outline, bool full_width);
  // A box exactly `outer_width` wide.
  FramedBox(ImVec2 margin_x, ImVec2 margin_y, Rgba fill, Rgba outline, f32 outer_width);
  ~FramedBox();
  FramedBox(const FramedBox&) = delete;
  FramedBox& operator=(const FramedBox&) = delete;
  // Width left for the contents inside the right margin.
  f32 inner_width() const;

 private:
  ImDrawListSplitter splitter_;
  ImVec2 start_;
  ImVec2 margin_x_, margin_y_;  // (left, right), (top, bottom)
  Rgba fill_, outline_;
  f32 outer_width_;
};

// Test seam: when set, widgets record their label and rectangle so
// headless tests can aim the pointer at them.
struct ProbedWidget {
  std::string label;
  ImVec2 min, max;
};
inline thread_local std::vector<ProbedWidget>* g_widget_probe = nullptr;
// Records the last item under `name` when a probe is set.
void probe_last_item(std::string_view name);

// Plain label at a size and colour; received text is safe here.
void label(const UiFonts& fonts, std::string_view text, f32 points, Rgba colour);

// The framed button of the chrome and the settings page: 11-point label,
// black fill, 1-point outline, square corners, at least 24 high.
bool panel_button(const UiFonts& fonts, std::string_view label_text, Rgba text, Rgba outline);
// Its width for right-to-left layouts.
f32 panel_button_width(const UiFonts& fonts, std::string_view label_text);

// A button with a disabled state and a minimum height.
bool panel_button_ex(const UiFonts& fonts, std::string_view label_text, Rgba text, Rgba outline, f32 min_height,
                     bool enabled);

// [SECTION] Account forms and palette buttons

// The account panel's framed button: 10.2-point label, at least 24 high.
bool auth_button(const UiFonts& fonts, std::string_view label_text, Rgba text, Rgba outline);

// The forms' submit button: 11.8-point label and a 1.2-point outline in one
// colour, `width` by 32; never clicked while disabled.
bool auth_submit_button(const UiFonts& fonts, std::string_view label_text, bool enabled, Rgba enabled_colour,
                        Rgba disabled_colour, f32 width);

// A label, then a framed single-line field bound to `buffer` with a hint
// shown while it is empty; `id` keeps the field's identity across frames.
void auth_form_field(const UiFonts& fonts, const char* id, std::string_view label_text, const char* hint,
                     std::string& buffer, bool password, Rgba text, Rgba label_colour, Rgba border, f32 width);

// The hover fill of the palette buttons, premultiplied as given.
Rgba palette_hover_fill(u8 palette);

// A hand-drawn button over a screen rectangle, coloured by the palette, its
// label in the monospace face.
// Reports a click only while enabled.
bool palette_button(const UiFonts& fonts, ImVec2 min, ImVec2 max, const char* id, std::string_view label_text,
                    bool selected, bool enabled, u8 palette);

enum class TextAnchor : u8 { LeftTop, LeftCentre, RightCentre, Centre };
// Text at a point of the window's draw list; received text is safe here.
void draw_text_at(ImDrawList* list, const UiFonts& fonts, ImVec2 at, TextAnchor anchor, std::string_view text,
                  f32 points, Rgba colour, FontFamily family = FontFamily::Proportional);

// Presses of Enter (either key) in this frame's input.
bool enter_pressed();

}  // namespace talvo
