// The character window (INVENTORY, SKILLS and BIO tabs) and the inspect
// window with a full sheet, in the real window under Xvfb, on the offline
// sandbox's VIEWPORT tab, in every palette and both languages. Fails when a
// coin row's colour is not in its row of the coin box, an item glyph or its
// code is missing from its place in the slot, the hovered slot's tooltip
// does not stand at the pointer, or the skills and inspect windows lack
// their palette's colours where they belong.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "client/sheet/sheet_rules.hpp"
#include "output_folder.hpp"
#include "screenshot.hpp"
#include "ui/shell/style.hpp"
#include "ui/windows/character_windows.hpp"
#include "ui/windows/window_colours.hpp"

namespace talvo::shots::character_shots_driver {

using namespace talvo;
using namespace talvo::shots;

namespace {

const ImVec2 kAway{5.0f, 700.0f};  // over nothing the checks look at

InventoryItem item(std::string_view key, u32 count = 1) { return *item_from_key(key, count); }

void full_sheet(OperatorSheet& s) {
  s.alias = "@field_op";
  s.class_id = ClassId::Guardian;
  s.level = 14;
  s.xp = 0;
  s.coins = 12345;
  s.general = {};
  s.bags = {};
  s.general[0] = item("reinforced_field_pack");
  s.bags[0] = {item("snake_scales", 7), item("synth_bandages", 3), item("mirage_carp"), std::nullopt,
               item("rusted_titan_bolt"), std::nullopt};
  s.general[1] = item("snake_scales", 12);
  s.general[2] = item("lockjaw_fang_sabre");
  s.general[3] = item("tattered_deck_key");
  s.general[4] = item("an_empty_carapace");
  s.bags[4] = {std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  s.general[5] = item("cracked_staff");
  s.worn = {item("tattered_tunic"), item("lockjaw_hide_belt"), item("tattered_skullcap"), item("chitin_ward_mace"),
            item("tattered_sandals")};
  s.cursor.reset();
  s.status.reset();
  s.open_bag = 0;
  s.skills.fishing = 40;
  s.skills.kick = 12;
  s.bio = "Scouting the oasis shoreline.";
  recompute_vitals(s);
  s.hp = s.max_hp / 2;
  s.character_window_open = true;
  s.character_tab = CharacterTab::Inventory;
}


// Pixels that differ between two frames in [a, b).
int changed_in(const RgbaImage& before, const RgbaImage& after, ImVec2 a, ImVec2 b) {
  int n = 0;
  for (int y = static_cast<int>(a.y); y < static_cast<int>(b.y); ++y)
    for (int x = static_cast<int>(a.x); x < static_cast<int>(b.x); ++x)
      n += colour_distance(pixel(before, x, y), pixel(after, x, y)) > 40;
  return n;
}

bool pointer_at(ImVec2 at) {
  const ImVec2 seen = ImGui::GetIO().MousePos;
  return std::abs(seen.x - at.x) <= 1.0f && std::abs(seen.y - at.y) <= 1.0f;
}

// The toolkit's tooltip window while one shows.
ImGuiWindow* shown_tooltip() {
  ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
  return w != nullptr && w->Active ? w : nullptr;
}

struct Shot {
  u8 palette = 0;
  bool japanese = false;
  std::string tag() const { return fmt::format("{}_{}", palette, japanese ? "ja" : "en"); }
};

// What one shot's steps hand on to the next.
struct Carry {
  ImVec2 hover{0, 0};
  RgbaImage still;  // the inventory without a tooltip
  int waited = 0;
};

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      fresh_output_folder(argc, argv, "character_shots", DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  Checks check;
  std::vector<Shot> shots;
  for (u8 p = 0; p < kPaletteCount; ++p)
    for (bool ja : {false, true}) shots.push_back({p, ja});
  std::vector<Carry> carry(shots.size());

  FrameScript script;
  script.add([](ClientApp& app, FrameIo&) {
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    full_sheet(app.sheet);
    return 3;
  });
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const Shot shot = shots[i];
    const std::string tag = shot.tag();
    Carry* c = &carry[i];
    // Until the GUI sees the pointer where it was warped (the window system
    // moves it in its own time), warping again now and then.
    const auto wait_for_pointer = [c](const ImVec2* at) {
      return [c, at](ClientApp&, FrameIo&) {
        if (pointer_at(*at)) return 2;
        if (++c->waited % 30 == 0) warp_pointer(*at);
        return -1;
      };
    };
    // The inventory, with the pointer away.
    script.add([shot](ClientApp& app, FrameIo&) {
      app.japanese = shot.japanese;
      app.palette = shot.palette;
      apply_style(shot.palette, ImGui::GetStyle());
      full_sheet(app.sheet);
      warp_pointer(kAway);
      return 0;
    });
    script.add(wait_for_pointer(&kAway));
    script.add([&, shot, tag, c](ClientApp&, FrameIo&) {
      check(save_frame(out, "inventory_" + tag + ".png"), "inventory frame " + tag);
      c->still = frame_pixels();
      const RgbaImage& img = c->still;
      const WindowColours& wc = window_colours(shot.palette);
      const ItemColours& ic = item_colours(shot.palette);
      const std::optional<ProbedWidget> slot0 = probed_widget("quorvalen_eq_bag_slot/0");
      const std::optional<ProbedWidget> slot1 = probed_widget("quorvalen_eq_bag_slot/1");
      const std::optional<ProbedWidget> slot2 = probed_widget("quorvalen_eq_bag_slot/2");
      check(slot0 && slot1 && slot2, "general slots drawn " + tag);
      if (!slot0 || !slot1 || !slot2) return 1;
      // The content area's top-left, from general slot 0 at (244, 175).
      const ImVec2 o(slot0->min.x - 244.0f, slot0->min.y - 175.0f);
      // Coins: 12345 shows every row; each row's label and value in its
      // denomination's colour, in its own row of the coin box.
      for (int j = 0; j < 4; ++j) {
        const f32 top = o.y + 179.0f + 14.0f * static_cast<f32>(j);
        const ImVec2 a(o.x + 333.0f, top - 1.0f), b(o.x + 421.0f, top + 12.0f);
        check(count_in(img, a, b, kCoinColours[j]) > 12, fmt::format("coin row {} in its colour {}", j, tag));
      }
      // Item glyphs around (centre x, centre y - 4), the code near the
      // bottom: the scales' glyph and count in accent, its code in
      // highlight; the sabre's glyph and code in primary.
      const auto glyph_box = [](const ProbedWidget& w, ImVec2& a, ImVec2& b) {
        const ImVec2 g(centre(w).x, centre(w).y - 4.0f);
        a = ImVec2(g.x - 10.0f, g.y - 7.0f);
        b = ImVec2(g.x + 11.0f, g.y + 7.0f);
      };
      const auto code_box = [](const ProbedWidget& w, ImVec2& a, ImVec2& b) {
        a = ImVec2(w.min.x + 1.0f, w.max.y - 12.0f);
        b = ImVec2(w.max.x - 1.0f, w.max.y - 1.0f);
      };
      ImVec2 a, b;
      glyph_box(*slot1, a, b);
      check(count_in(img, a, b, ic.accent) > 8, "scales glyph at its place " + tag);
      code_box(*slot1, a, b);
      check(count_in(img, a, b, wc.highlight) > 8, "scales code below the glyph " + tag);
      check(count_in(img, ImVec2(slot1->max.x - 18.0f, slot1->min.y + 1.0f), ImVec2(slot1->max.x - 1.0f, slot1->min.y + 11.0f),
                     ic.accent) > 5,
            "scales count at the top right " + tag);
      glyph_box(*slot2, a, b);
      check(count_in(img, a, b, wc.primary) > 8, "sabre glyph at its place " + tag);
      code_box(*slot2, a, b);
      check(count_in(img, a, b, wc.primary) > 8, "sabre code below the glyph " + tag);
      // The open bag's panel: the carp's fish glyph in highlight.
      const std::optional<ProbedWidget> sub2 = probed_widget("quorvalen_eq_bag_sub/0/2");
      check(sub2.has_value(), "bag panel drawn " + tag);
      if (sub2) {
        glyph_box(*sub2, a, b);
        check(count_in(img, a, b, wc.highlight) > 8, "fish glyph in the bag " + tag);
      }
      // A filled worn slot is outlined in highlight.
      const std::optional<ProbedWidget> chest = probed_widget("quorvalen_eq_self_worn/9");
      check(chest.has_value(), "worn slots drawn " + tag);
      if (chest) check(count_in(img, *chest, wc.highlight) > 60, "worn chest outlined and labelled in highlight " + tag);
      check(!shown_tooltip(), "no tooltip with the pointer away " + tag);
      c->hover = centre(*slot1);
      c->waited = 0;
      warp_pointer(c->hover);
      return 0;
    });
    script.add(wait_for_pointer(&c->hover));
    // The hovered slot's tooltip stands at the pointer and shows text.
    script.add([&, tag, c](ClientApp&, FrameIo&) {
      check(save_frame(out, "inventory_tooltip_" + tag + ".png"), "tooltip frame " + tag);
      const RgbaImage img = frame_pixels();
      ImGuiWindow* tip = shown_tooltip();
      check(tip != nullptr, "a tooltip shows over the hovered slot " + tag);
      if (tip != nullptr) {
        const ImVec2 p = c->hover;
        const ImVec2 a = tip->Pos, b(tip->Pos.x + tip->Size.x, tip->Pos.y + tip->Size.y);
        // Beside the pointer (right of it, or below, above or left of it
        // where it would not fit), never over it.
        const f32 dx = std::max({a.x - p.x, p.x - b.x, 0.0f}), dy = std::max({a.y - p.y, p.y - b.y, 0.0f});
        const bool over = dx == 0.0f && dy == 0.0f;
        check(!over && dx <= 40.0f && dy <= 40.0f,
              fmt::format("tooltip at the pointer {}: ({:.0f}, {:.0f}) to ({:.0f}, {:.0f}) for ({:.0f}, {:.0f})", tag, a.x,
                          a.y, b.x, b.y, p.x, p.y));
        check(b.x - a.x > 120.0f && b.y - a.y > 30.0f, "tooltip holds several lines " + tag);
        check(changed_in(c->still, img, a, b) > 200, "the tooltip is drawn where it stands " + tag);
        const ImVec4 t = ImGui::GetStyle().Colors[ImGuiCol_Text];
        const Rgba text{static_cast<u8>(t.x * 255.0f + 0.5f), static_cast<u8>(t.y * 255.0f + 0.5f),
                        static_cast<u8>(t.z * 255.0f + 0.5f)};
        check(count_in(img, a, b, text) > 40, "tooltip text in the style's text colour " + tag);
      }
      c->waited = 0;
      warp_pointer(kAway);
      return 0;
    });
    script.add(wait_for_pointer(&kAway));
    // SKILLS.
    script.add([](ClientApp& app, FrameIo&) {
      app.sheet->character_tab = CharacterTab::Skills;
      return 3;
    });
    script.add([&, shot, tag](ClientApp& app, FrameIo&) {
      check(save_frame(out, "skills_" + tag + ".png"), "skills frame " + tag);
      const RgbaImage img = frame_pixels();
      const WindowColours& wc = window_colours(shot.palette);
      // A guardian lists twelve rows; fishing is the last, with its FISH
      // button outlined and labelled in highlight and its value column.
      const std::optional<ProbedWidget> use = probed_widget("quorvalen_skill_use_btn/11");
      check(use.has_value(), "the FISH button drawn " + tag);
      if (use) {
        check(count_in(img, *use, wc.highlight) > 30, "FISH outlined and labelled in highlight " + tag);
        // The row's value "40 / 200" at x 216 from the area, in primary.
        const ImVec2 o(use->min.x - 298.0f, use->min.y - 1.5f);
        check(count_in(img, ImVec2(o.x + 214.0f, o.y + 3.0f), ImVec2(o.x + 290.0f, o.y + 15.0f), wc.primary) > 12,
              "fishing's value below its cap in primary " + tag);
      }
      check(!probed_widget("quorvalen_conduit_chan_use/0").has_value(), "no conduit spells for a guardian " + tag);
      app.sheet->character_tab = CharacterTab::Bio;
      return 3;
    });
    script.add([&, shot, tag](ClientApp& app, FrameIo&) {
      check(save_frame(out, "bio_" + tag + ".png"), "bio frame " + tag);
      const std::optional<ProbedWidget> editor = probed_widget("quorvalen_bio_text_editor");
      check(editor.has_value(), "BIO editor drawn " + tag);
      if (editor)
        check(count_in(frame_pixels(), *editor, window_colours(shot.palette).detail) > 20,
              "bio text in the detail colour " + tag);
      app.sheet->character_window_open = false;
      InspectView view;
      view.alias = "@dune_scout";
      view.level_text = "OPERATOR // LVL 09";
      view.bio = "Testing parry windows under the Veskar Sun.";
      view.worn = {{9, "*TTUN", "Tattered_Tunic", "WEARABLE CHEST"}, {17, "*SCIM", "Dune Fang Scimitar", "PRIMARY"}};
      app.inspect_view = view;
      app.inspect_window_open = true;
      return 3;
    });
    script.add([&, shot, tag](ClientApp& app, FrameIo&) {
      check(save_frame(out, "inspect_" + tag + ".png"), "inspect frame " + tag);
      const RgbaImage img = frame_pixels();
      const WindowColours& wc = window_colours(shot.palette);
      const Rgba inspect = item_colours(shot.palette).inspect;
      const std::optional<ProbedWidget> chest = probed_widget("quorvalen_eq_inspect_worn/9");
      check(chest.has_value(), "inspect worn slots drawn " + tag);
      if (chest) {
        check(count_in(img, *chest, wc.highlight) > 60, "a received worn item outlined in highlight " + tag);
        const ImVec2 o(chest->min.x - 190.0f, chest->min.y - 98.0f);
        check(count_in(img, ImVec2(o.x + 245.0f, o.y + 9.0f), ImVec2(o.x + 425.0f, o.y + 55.0f), inspect) > 150,
              "alias box in the inspect colour " + tag);
        check(count_in(img, ImVec2(o.x + 49.0f, o.y + 63.0f), ImVec2(o.x + 183.0f, o.y + 201.0f), inspect) > 40,
              "paperdoll figure in the inspect colour " + tag);
        check(count_in(img, ImVec2(o.x + 247.0f, o.y + 79.0f), ImVec2(o.x + 423.0f, o.y + 120.0f), wc.detail) > 20,
              "bio text in the detail colour " + tag);
      }
      app.inspect_window_open = false;
      return 1;
    });
  }

  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = 3000;
  return run_client_script(options, script, check.failures, out);
}

}  // namespace talvo::shots::character_shots_driver
