// The chat deck in the real window under Xvfb, in the four palettes and
// both languages: the Base Terminal showing a line of every kind, a tell
// window broken out beside it, and the LED tray with a lit and an unlit
// pill; then the tray with a lit channel pill. Fails when a line's runs do
// not show their colours inside the line, a window or pill outline is not
// the colour the deck gives it, a lit LED is off its base colour, or the
// tell window's key badge is missing.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "client/chat/chat_windows.hpp"
#include "client/input/chat_window_ops.hpp"
#include "ui/chat/chat_line_style.hpp"
#include "ui/chat/deck_palette.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/style.hpp"

#include "screenshot.hpp"
#include "output_folder.hpp"

namespace talvo::shots::chat_shots_driver {

using namespace talvo;
using namespace talvo::shots;

namespace {

// Builds a frame script that fills the chat deck with fixed sample lines, lets the real client
// draw it, then reads the frame back and compares pixels with the colours the style code reports.
// The sample table feeds both the filling and the checking, so what is pushed is also what is
// looked for. Widgets are found through the rectangles probed under their labels, windows through
// ImGui by name. Each check prints its own message and returns how many failures it found, and the
// script steps add these to one counter that outlives them.
constexpr const char* kDeckWindow = "BASE // TERMINAL###quorvalen_base_terminal";
// ImGui takes a window's ID from the part starting at ###, so the text before it may change
// without losing the window, while the part after it must match the deck's own ID.
constexpr const char* kTellWindow = "TELL // kaz###quorvalen_eq_breakout_tell_kaz";

// A colour as seen on screen, up to anti-aliasing against a dark fill: the
// same hue, brightness within a wide band.
bool looks_like(Rgba seen, Rgba want) {
  // Compares the channel sums first, to get one brightness factor k for the whole pixel. Wanting
  // (200,100,50) and seeing (100,50,25) gives k = 175/350 = 0.5 and no channel error, so it
  // passes. Seeing (100,100,100) gives k = 0.86 and red is off by about 71 against a tolerance of
  // 20, so it fails.
  const int ws = want.r + want.g + want.b, ss = seen.r + seen.g + seen.b;
  // Near-black colours carry no usable hue, and this also keeps the division below away from zero.
  if (ws < 24 || ss < 40) return false;
  const double k = static_cast<double>(ss) / ws;
  if (k < 0.45 || k > 1.3) return false;
  const auto off = [&](u8 s, u8 w) { return std::abs(static_cast<double>(s) - k * w); };
  return std::max({off(seen.r, want.r), off(seen.g, want.g), off(seen.b, want.b)}) <= 10.0 + 0.10 * ss / 3.0;
}

// Counts matching pixels over the widget's whole rectangle. The start is truncated and the end
// rounded up, so pixels only partly covered at the edges are included.
int count_like(const RgbaImage& img, const ProbedWidget& w, Rgba want) {
  int n = 0;
  for (int y = static_cast<int>(w.min.y); y < static_cast<int>(std::ceil(w.max.y)); ++y)
    for (int x = static_cast<int>(w.min.x); x < static_cast<int>(std::ceil(w.max.x)); ++x)
      n += looks_like(pixel(img, x, y), want);
  return n;
}

// One chat line in both languages. The tells to and from kaz name a peer, and only the Toned
// sample sets a tone; the others keep 0.
struct Sample {
  ChatLineTag tag;
  const char* en;
  const char* ja;
  std::optional<std::string> sender;
  std::string peer;
  u8 tone = 0;
};

// Built once on first use and shared by reference. Each text must stay unique within its language,
// because check_lines finds a drawn line by its text alone.
const std::vector<Sample>& samples() {
  static const std::vector<Sample> s = {
      {ChatLineTag::Ooc, "anyone up for the gate run", "ゲート行く人いる？", "@Vel", ""},
      {ChatLineTag::Say, "the wind turns at dusk", "夕暮れに風が変わる", "Kaelen", ""},
      {ChatLineTag::Shout, "WORM BREACH NORTH", "北にワーム出現", "Ora", ""},
      {ChatLineTag::Group, "pull on three", "三つ数えて引く", "Tess", ""},
      {ChatLineTag::Arena, "Arena IV gate open", "アリーナIVの門が開いた", "Umi", ""},
      {ChatLineTag::HmgFeed, "match 4411 validated", "試合4411を検証", std::nullopt, ""},
      {ChatLineTag::System, "[COMBAT] // You strike the scorpion", "[戦闘] // サソリに命中", std::nullopt, ""},
      {ChatLineTag::TellIn, "meet by the palms", "ヤシの木で会おう", "kaz", "kaz"},
      {ChatLineTag::TellOut, "on my way", "今行く", std::nullopt, "kaz"},
      {ChatLineTag::Reply, "Reply from talvo-relay: seq=3 time=41.0 ms", "talvo-relay から応答: 41.0 ms", std::nullopt, ""},
      {ChatLineTag::Highlight, "Zone calibration complete", "ゾーン較正完了", std::nullopt, ""},
      {ChatLineTag::Toned, "Quest step recorded", "クエストを記録", std::nullopt, "", 2},
  };
  return s;
}

std::string text_of(const Sample& s, bool ja) { return ja ? s.ja : s.en; }

void set_palette(ClientApp& app, u8 palette) {
  app.palette = palette;
  apply_style(palette, ImGui::GetStyle());
}

// Resets the deck before filling it, since the same app serves every shot and leftovers would
// change the pills and their counts.
void fill_deck(ClientApp& app, bool ja) {
  ChatDeck& deck = app.chat_deck;
  deck.lines.clear();
  deck.breakout_windows.clear();
  deck.pals = {"kaz", "vel"};
  ChatPrompts& prompts = app.input_routing.chat;
  prompts.focused_prompt.reset();
  prompts.pending_cursor.reset();
  for (const Sample& s : samples())
    push_chat_line(deck, "[21:07:33]", ChatLineKind{s.tag, s.peer, s.tone}, s.sender, text_of(s, ja), 0.0);
  apply_chat_deck_action(deck, prompts, ChatActionBreakOut{ChatFilterTell{"kaz"}}, 0.0);
  // The break-out action is handed the prompts and may change them, so focus, cursor and compose
  // target are set back to the same state for every shot.
  prompts.focused_prompt.reset();
  prompts.pending_cursor.reset();
  prompts.compose_target = BasePrompt{};
  // Two tells from the pal vel open its pill, lit with 2; ora's sits unlit.
  auto_open_tell_window(deck, "ora");
  for (int i = 0; i < 2; ++i)
    push_chat_line(deck, "[21:07:40]", ChatLineKind{ChatLineTag::TellIn, "vel", 0}, std::string("vel"), "ping", 0.0);
  app.gui_focus.surrender_focus();
}

int check_lines(const RgbaImage& img, u8 palette, bool ja, const std::string& shot) {
  int failures = 0;
  for (const Sample& s : samples()) {
    const std::string text = text_of(s, ja);
    const std::optional<ProbedWidget> w = probed_widget("line:" + text);
    if (!w) {
      std::fprintf(stderr, "%s: line \"%s\" not drawn\n", shot.c_str(), text.c_str());
      ++failures;
      continue;
    }
    // Rebuilt with the fields fill_deck pushed, so chat_line_runs yields the colours to expect for
    // that very line. A field changed in one place must change in the other.
    ChatLine line{"[21:07:33]", text, s.sender, ChatLineKind{s.tag, s.peer, s.tone}};
    for (const LineRun& run : chat_line_runs(line, palette).runs) {
      // Blank or empty runs have no glyphs and so no pixels to count.
      if (run.text.find_first_not_of(" ") == std::string::npos) continue;
      const int n = count_like(img, *w, run.colour);
      if (n < 3) {
        std::fprintf(stderr, "%s: run \"%s\" of kind %d shows %d pixels of %s\n", shot.c_str(), run.text.c_str(),
                     static_cast<int>(s.tag), n, colour_text(run.colour).c_str());
        ++failures;
      }
    }
  }
  return failures;
}

// Samples a single pixel: the horizontal middle of the top row. With min.x 100 and max.x 300 it
// reads x = 200.
int check_outline(const RgbaImage& img, const char* what, ImVec2 min, ImVec2 max, Rgba want, const std::string& shot) {
  const Rgba seen = pixel(img, static_cast<int>((min.x + max.x) * 0.5f), static_cast<int>(std::floor(min.y)));
  if (colour_distance(seen, want) <= 24) return 0;
  std::fprintf(stderr, "%s: %s outline %s, expected %s\n", shot.c_str(), what, colour_text(seen).c_str(),
               colour_text(want).c_str());
  return 1;
}

int check_window_outline(const RgbaImage& img, const char* name, Rgba want, const std::string& shot) {
  const ImGuiWindow* w = ImGui::FindWindowByName(name);
  if (w == nullptr) {
    std::fprintf(stderr, "%s: window %s missing\n", shot.c_str(), name);
    return 1;
  }
  return check_outline(img, name, w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y), want, shot);
}

// A pill's frame, and its LED: lit in its base colour (pulsing between 52 %
// and 100 %), else the dim colour.
int check_pill(const RgbaImage& img, const std::string& label, bool lit, Rgba led_base, u8 palette,
               const std::string& shot) {
  const DeckColours& d = deck_colours(palette);
  const std::optional<ProbedWidget> pill = probed_widget("pill:" + label);
  if (!pill) {
    std::fprintf(stderr, "%s: pill %s missing\n", shot.c_str(), label.c_str());
    return 1;
  }
  int failures = check_outline(img, ("pill " + label).c_str(), pill->min, pill->max, lit ? d.bright : d.dim, shot);
  // The LED's centre is taken 9.5 pixels in from the right edge, at mid-height: a pill ending at x
  // = 200 is read at 190. This has to follow the tray's layout.
  const Rgba led = pixel(img, static_cast<int>(pill->max.x - 6.0f - 3.5f), static_cast<int>((pill->min.y + pill->max.y) * 0.5f));
  // A lit LED pulses, so it needs the brightness band of looks_like, whose lower limit of 0.45
  // lies under the pulse's 52 %. The unlit one is steady and is compared directly.
  const bool ok = lit ? looks_like(led, led_base) : colour_distance(led, d.dim) <= 24;
  if (!ok) {
    std::fprintf(stderr, "%s: LED of %s is %s, base %s\n", shot.c_str(), label.c_str(), colour_text(led).c_str(),
                 colour_text(lit ? led_base : d.dim).c_str());
    ++failures;
  }
  return failures;
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "chat_shots", talvo::shots::DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  int failures = 0;
  FrameScript script;
  // Runs once for all shots. The pin for kaz stays in place because fill_deck does not touch the
  // pins, and the badge check in each deck shot relies on it.
  script.add([](ClientApp& app, FrameIo&) {
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    (void)app.tell_pins.pin(TellPin{"op-kaz", std::string(64, 'a'), "kaz"});
    return 3;
  });
  for (bool ja : {false, true})
    for (u8 p = 0; p < 4; ++p) {
      const std::string shot = std::string("deck_") + std::to_string(p) + (ja ? "_ja" : "_en") + ".png";
      // Palette and language are captured by value, because the loop variables are gone by the
      // time the script runs.
      script.add([p, ja](ClientApp& app, FrameIo&) {
        app.japanese = ja;
        set_palette(app, p);
        fill_deck(app, ja);
        return 2;
      });
      // A separate step from the filling: ImGui ignores a size or position set by name for a
      // window it has not created yet, so the tell window must have been drawn first.
      script.add([](ClientApp&, FrameIo&) {
        ImGui::SetWindowSize(kDeckWindow, ImVec2(640, 330));
        ImGui::SetWindowPos(kTellWindow, ImVec2(720, 120));
        return 3;
      });
      script.add([&, p, shot](ClientApp&, FrameIo&) {
        // A failed save counts once, and the pixel checks still run on the frame itself.
        if (!save_frame(out, shot)) ++failures;
        const RgbaImage img = frame_pixels();
        const DeckColours& d = deck_colours(p);
        // The language is read back from the file name: deck_0_ja.png gives true, deck_0_en.png
        // false.
        failures += check_lines(img, p, shot.find("_ja") != std::string::npos, shot);
        failures += check_window_outline(img, kDeckWindow, d.dim, shot);
        failures += check_window_outline(img, kTellWindow, d.dim, shot);
        // The 2 in the label comes from the two vel tells in fill_deck, so the two must change
        // together.
        failures += check_pill(img, "[ >_ vel \u00b7 2 ]", true, d.tell_led, p, shot);
        failures += check_pill(img, "[ >_ ora ]", false, d.tell_led, p, shot);
        const std::optional<ProbedWidget> badge = probed_widget("E2EE");
        if (!badge || count_like(img, *badge, d.signal) < 3) {
          std::fprintf(stderr, "%s: the E2EE badge of the pinned peer is missing or off colour\n", shot.c_str());
          ++failures;
        }
        return 0;
      });
    }
  // The tray with a lit channel pill: its LED takes the palette's accent.
  for (u8 p = 0; p < 4; ++p) {
    const std::string shot = "tray_" + std::to_string(p) + ".png";
    script.add([p](ClientApp& app, FrameIo&) {
      app.japanese = false;
      set_palette(app, p);
      fill_deck(app, false);
      // The pill must exist before the ticks are pushed. The Arena sample from fill_deck came
      // earlier and is not counted, which is why the label below expects 3 and not 4.
      open_breakout_window(app.chat_deck, ChatFilterArena{});
      minimise_breakout_window(app.chat_deck, app.input_routing.chat, ChatFilterArena{});
      for (int i = 0; i < 3; ++i)
        push_chat_line(app.chat_deck, "[21:08:00]", ChatLineKind::of(ChatLineTag::Arena), std::nullopt, "tick", 0.0);
      return 3;
    });
    script.add([&, p, shot](ClientApp&, FrameIo&) {
      if (!save_frame(out, shot)) ++failures;
      const RgbaImage img = frame_pixels();
      failures += check_pill(img, "#arena (3)", true, deck_colours(p).accent, p, shot);
      return 0;
    });
  }
  RunnerOptions options = client_window_options();
  options.max_frames = 400;
  // The steps run inside this call, so the counter and the folder they hold by reference are still
  // alive.
  return run_client_script(options, script, failures, out);
}

}  // namespace talvo::shots::chat_shots_driver
