// The in-world screen's prompts in the real window under Xvfb, in the four
// palettes: the resurrection and group invitation prompts with the HUD's
// control strip and the cursor item's icon at the pointer (prompts_<p>.png),
// then the class choice modal (class_<p>.png). Fails when a prompt is
// missing or its colours are not where they belong: the prompts' headers,
// texts and ACCEPT in their panel colours, the strip's labels and outlines,
// the icon's black box outlined in the item accent beside the pointer, the
// modal's SELECT buttons and headlines, and the world shaded behind it.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "client/world/world_looting.hpp"
#include "output_folder.hpp"
#include "screenshot.hpp"
#include "ui/launcher/arena_portal_prompt.hpp"
#include "ui/windows/character_windows.hpp"
#include "ui/windows/window_colours.hpp"

namespace talvo::shots::prompt_shots_driver {

using namespace talvo;
using namespace talvo::shots;

namespace {

const ImVec2 kPointer(200, 300);

// Where the toolkit placed a window in the last frame.
std::optional<ProbedWidget> window_box(const char* name) {
  const ImGuiWindow* w = ImGui::FindWindowByName(name);
  if (w == nullptr || !w->WasActive) return std::nullopt;
  return ProbedWidget{name, w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)};
}

void in_sandbox(ClientApp& app, u8 palette) {
  app.account.signed_in = false;
  app.relay.link.state_received = false;
  app.account.offline_chosen = true;
  app.screen_tab = ScreenTab::Viewport;
  app.palette = palette;
  app.sheet->level = 1;
}

void set_up_prompts(ClientApp& app, u8 palette) {
  in_sandbox(app, palette);
  app.world_actions.resurrection_offer = ResurrectionOffer{"@@mender", 77, 75, 44.0f, 0.0f, 52.0f};
  app.pending_party_invite = "dune_scout";
  app.sheet->cursor = item_from_key("snake_scales", 12);
}

// Signed in with this connection's character state in and no class at
// level 2: the modal is due.
void set_up_class_choice(ClientApp& app, u8 palette) {
  in_sandbox(app, palette);
  app.world_actions.resurrection_offer.reset();
  app.pending_party_invite.reset();
  app.sheet->cursor.reset();
  app.account.offline_chosen = false;
  app.account.signed_in = true;
  app.relay.link.state_received = true;
  app.sheet->class_id = ClassId::None;
  app.sheet->level = 2;
}

// Pixels brighter than the shade lets through, in [a, b).
int bright_in(const RgbaImage& img, ImVec2 a, ImVec2 b) {
  int n = 0;
  for (int y = static_cast<int>(a.y); y < static_cast<int>(b.y); ++y)
    for (int x = static_cast<int>(a.x); x < static_cast<int>(b.x); ++x) {
      const Rgba p = pixel(img, x, y);
      n += std::max({p.r, p.g, p.b}) > 48;
    }
  return n;
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      fresh_output_folder(argc, argv, "prompt_shots", DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  Checks check;
  FrameScript script;
  for (u8 palette = 0; palette < kPaletteCount; ++palette) {
    const auto tag = [palette](std::string_view what) { return fmt::format("palette {}: {}", palette, what); };
    script.add([palette](ClientApp& app, FrameIo&) {
      set_up_prompts(app, palette);
      warp_pointer(kPointer);
      return 3;
    });
    script.add([&, palette, tag](ClientApp& app, FrameIo&) {
      const std::string name = fmt::format("prompts_{}.png", palette);
      check(save_frame(out, name), name + " saved");
      const RgbaImage img = frame_pixels();
      const PanelColours c = panel_colours(palette);
      const auto box = [&](const char* id, std::string_view what) {
        std::optional<ProbedWidget> w = window_box(id);
        check(w.has_value(), tag(fmt::format("{} shown", what)));
        return w;
      };
      if (auto r = box("##quorvalen_resurrection_prompt", "the resurrection prompt")) {
        check(count_in(img, *r, c.signal) > 150, tag("the resurrection header and ACCEPT in signal"));
        check(count_in(img, *r, c.accent) > 150, tag("the resurrection offer in accent"));
        check(count_in(img, *r, c.mid) > 20, tag("DECLINE in mid"));
      }
      if (auto r = box("##quorvalen_party_invite_prompt", "the group invitation")) {
        check(count_in(img, *r, c.accent) > 100, tag("the invitation line in accent"));
        check(count_in(img, *r, c.signal) > 40, tag("the invitation's ACCEPT in signal"));
      }
      if (auto r = box("##quorvalen_hud_control_strip", "the control strip")) {
        check(count_in(img, *r, c.mid) > 100, tag("the strip's labels in mid"));
        check(count_in(img, *r, c.deep) > 100, tag("the strip's outlines in deep"));
      }
      check(app.sheet->cursor.has_value(), tag("the item is still on the cursor"));
      const ImVec2 at(kPointer.x + 12, kPointer.y + 12);
      const ProbedWidget icon{"cursor icon", at, ImVec2(at.x + 32, at.y + 32)};
      const Rgba accent = item_colours(palette).accent;
      check(outline_hits(img, icon, accent) > 100, tag("the cursor icon outlined in the item accent"));
      check(count_in(img, ImVec2(at.x + 2, at.y + 2), ImVec2(at.x + 30, at.y + 30), accent) > 20,
            tag("the item's glyph inside the icon"));
      return 0;
    });
    script.add([palette](ClientApp& app, FrameIo&) {
      set_up_class_choice(app, palette);
      warp_pointer(ImVec2(1275, 715));  // over no button
      return 3;
    });
    script.add([&, palette, tag](ClientApp& app, FrameIo&) {
      const std::string name = fmt::format("class_{}.png", palette);
      check(save_frame(out, name), name + " saved");
      const RgbaImage img = frame_pixels();
      const PanelColours c = panel_colours(palette);
      std::optional<ProbedWidget> buttons[2] = {probed_widget("SELECT GUARDIAN"), probed_widget("SELECT CONDUIT")};
      for (const auto& b : buttons) {
        check(b.has_value(), tag("a SELECT button drawn"));
        if (!b) continue;
        // The 1-point outline (about 590 pixels) and the label.
        check(count_in(img, *b, c.accent) > 400, tag(fmt::format("{} outlined and labelled in accent", b->label)));
      }
      if (buttons[0] && buttons[1]) {
        // The modal spans both buttons; its headlines sit in the cards' upper part.
        const ImVec2 cards_min(buttons[0]->min.x - 10, buttons[0]->min.y - 265);
        const ImVec2 cards_max(buttons[1]->max.x + 10, buttons[0]->min.y);
        check(count_in(img, cards_min, cards_max, c.signal) > 150, tag("the cards' headlines in signal"));
        check(count_in(img, cards_min, cards_max, c.text) > 300, tag("the cards' details in the text colour"));
        // Left of the modal the world is shaded almost to black (inside the
        // window's own outline).
        const int left_edge = static_cast<int>(buttons[0]->min.x) - 40;
        const ImVec2 shade_max(static_cast<f32>(left_edge), static_cast<f32>(img.height) - 8);
        check(left_edge > 40 && bright_in(img, ImVec2(8, 60), shade_max) < 200, tag("the world shaded behind the modal"));
      }
      check(app.sheet->class_id == ClassId::None, tag("no class chosen by looking"));
      return 0;
    });
  }
  script.add([](ClientApp& app, FrameIo& io) {
    in_sandbox(app, 0);
    io.commands.close = true;
    return 0;
  });

  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = 600;
  return run_client_script(options, script, check.failures, out);
}

}  // namespace talvo::shots::prompt_shots_driver
