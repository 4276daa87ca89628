// The inspect window in the real window under Xvfb, on the offline
// sandbox's VIEWPORT tab: each of the three sandbox operators inspected
// from beside them shows the window with its headline, its bio and its four
// worn items lit; an alias without a profile keeps the window closed; an
// inspect result from the relay is shown instead of the sandbox profile of
// the same name. Fails when the window is missing where it should show,
// shows where it should not, or a lit slot, the headline or the bio is not
// painted in its colour.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/chat/chat_deck.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/sheet/inspect_view.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_heights.hpp"
#include "output_folder.hpp"
#include "screenshot.hpp"
#include "ui/windows/character_windows.hpp"
#include "ui/windows/window_colours.hpp"

namespace talvo::shots::inspect_shots_driver {

using namespace talvo;
using namespace talvo::shots;

namespace {

std::string slot_probe(u64 slot) { return fmt::format("quorvalen_eq_inspect_worn/{}", slot); }

// The body's origin (below the title bar), from a worn slot's box.
std::optional<ImVec2> body_origin() {
  const std::optional<ProbedWidget> primary = probed_widget(slot_probe(static_cast<u64>(EquipSlot::Primary)));
  if (!primary) return std::nullopt;
  const EquipSlotInfo& info = equip_slot_info(EquipSlot::Primary);
  return ImVec2(primary->min.x - info.x, primary->min.y - info.y);
}

// The window shows `lit` slots outlined in highlight and no other slot; its
// headline and bio are painted.
void check_window(Checks& check, const RgbaImage& img, u8 palette, const std::vector<u64>& lit, const std::string& tag) {
  const std::optional<ImVec2> o = body_origin();
  check(o.has_value(), "the inspect window drawn " + tag);
  if (!o) return;
  const WindowColours& wc = window_colours(palette);
  for (u64 slot = 0; slot < EQUIP_SLOT_TOTAL; ++slot) {
    const std::optional<ProbedWidget> box = probed_widget(slot_probe(slot));
    check(box.has_value(), fmt::format("worn slot {} drawn {}", slot, tag));
    if (!box) continue;
    const bool worn = std::ranges::find(lit, slot) != lit.end();
    const int hits = count_in(img, *box, wc.highlight);
    check(worn ? hits > 60 : hits < 10, fmt::format("worn slot {} {} ({} highlight pixels) {}", slot,
                                                    worn ? "lit" : "not lit", hits, tag));
  }
  check(count_in(img, ImVec2(o->x + 253.0f, o->y + 33.0f), ImVec2(o->x + 423.0f, o->y + 46.0f), wc.highlight) > 20,
        "the headline in highlight " + tag);
  check(count_in(img, ImVec2(o->x + 247.0f, o->y + 79.0f), ImVec2(o->x + 423.0f, o->y + 275.0f), wc.detail) > 40,
        "the bio in the detail colour " + tag);
}

std::vector<u64> slots_of(const SandboxProfile& p) {
  std::vector<u64> out;
  for (const SandboxWornItem& w : p.worn) out.push_back(static_cast<u64>(w.slot));
  return out;
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = fresh_output_folder(argc, argv, "inspect_shots", DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  Checks check;
  FrameScript script;
  script.add([](ClientApp& app, FrameIo&) {
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    app.sheet->character_window_open = false;
    warp_pointer(ImVec2(5.0f, 700.0f));  // over nothing the checks look at
    return 3;
  });

  // Each sandbox operator, inspected from a metre away.
  for (const SandboxProfile& profile : SANDBOX_PROFILES) {
    const std::string tag(profile.alias);
    script.add([&check, &profile, tag](ClientApp& app, FrameIo&) {
      const std::optional<OperatorPosition> at = operator_position(app.world, profile.alias);
      check(at.has_value(), "the operator stands in the sandbox " + tag);
      if (at) {
        app.world->avatar_x = at->x + 1.0f;
        app.world->avatar_z = at->z;
      }
      inspect_target(app, NameRequest::named(std::string(profile.alias)));
      check(app.inspect_window_open, "/inspect opened the window " + tag);
      check(!app.chat_deck->lines.empty() && app.chat_deck->lines.back().text == "You inspect " + tag + ".",
            "the confirmation logged " + tag);
      return 3;
    });
    script.add([&check, &out, &profile, tag](ClientApp& app, FrameIo&) {
      check(save_frame(out, "inspect_" + tag + ".png"), "frame " + tag);
      check(app.inspect_window_open, "the window stays open " + tag);
      check_window(check, frame_pixels(), app.palette, slots_of(profile), tag);
      app.inspect_window_open = false;
      return 2;
    });
  }

  // An alias without a profile: the command refuses, and a window opened
  // for it anyway closes without drawing.
  script.add([&check](ClientApp& app, FrameIo&) {
    check(!probed_widget(slot_probe(static_cast<u64>(EquipSlot::Primary))).has_value(), "closed before the unknown alias");
    inspect_target(app, NameRequest::named("zed"));
    check(!app.inspect_window_open, "/inspect zed opens nothing");
    check(!app.chat_deck->lines.empty() && app.chat_deck->lines.back().text == "Unknown operator zed.",
          "/inspect zed refused");
    app.inspect_view.reset();
    app.inspect_target_alias = "zed";
    app.inspect_window_open = true;
    return 2;
  });
  script.add([&check, &out](ClientApp& app, FrameIo&) {
    check(save_frame(out, "inspect_unknown.png"), "frame unknown");
    check(!app.inspect_window_open, "a window without a profile closes");
    check(!probed_widget(slot_probe(static_cast<u64>(EquipSlot::Primary))).has_value(),
          "a window without a profile is not drawn");
    // The relay's answer for night_owl: only a chest item.
    InspectView relay;
    relay.alias = "night_owl";
    relay.level_text = "OPERATOR // LVL 07";
    relay.bio = "Relay bio of night_owl.";
    relay.worn = {{static_cast<u64>(EquipSlot::Chest), "*TTUN", "Tattered_Tunic", "WEARABLE CHEST"}};
    app.inspect_view = relay;
    app.inspect_target_alias = "night_owl";
    app.inspect_window_open = true;
    return 3;
  });
  script.add([&check, &out](ClientApp& app, FrameIo&) {
    check(save_frame(out, "inspect_relay.png"), "frame relay");
    check(app.inspect_window_open, "the relay's answer shows");
    check_window(check, frame_pixels(), app.palette, {static_cast<u64>(EquipSlot::Chest)}, "relay answer");
    app.inspect_window_open = false;
    return 1;
  });

  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = 1500;
  return run_client_script(options, script, check.failures, out);
}

}  // namespace talvo::shots::inspect_shots_driver
