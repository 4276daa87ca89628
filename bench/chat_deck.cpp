// The chat deck under load:
//   append     10,000 lines logged into a full history of 2,000 with ten
//              break-out windows (five minimised, counting unread lines);
//              anchor: the same lines pushed through a capped std::deque,
//              the bare storage cost
//   frame      one ImGui frame of the deck (Base Terminal on ALL, five open
//              break-out windows, the tray) over that full history, and over
//              200 lines (a frame should cost the same: only the lines in
//              view are drawn); anchor: the same lines drawn as wrapped
//              TextUnformatted in one window
//   drag       a frame of the deck being resized (its width changes every
//              frame) over 2,000 lines of 90 bytes and of 4 KiB; anchor: the
//              still frame of the same deck (only the lines in view are laid
//              out at the new width, the rest once the drag rests)
//
//   bench_chat_deck [--benchmark_* flags] [--fresh-rounds=N]
// Figures are thread CPU time; the fresh rounds time each case once in a
// process of its own.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "base/clock.hpp"
#include "bench_report.hpp"
#include "client/chat/chat_windows.hpp"
#include "ui/chat/chat_deck_window.hpp"
#include "ui/chat/chat_line_cache.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/widgets.hpp"

namespace {

using namespace talvo;

constexpr std::size_t kHistory = 2000;
constexpr std::size_t kAppends = 10000;
const char* const kTellPeers[] = {"kaz", "vel", "ora", "tess", "umi"};

// Lines of every kind, mixed as a busy evening would mix them; with
// `text_bytes`, each text is that long (words of a few letters).
std::vector<ChatLine> sample_lines(std::size_t n, std::size_t text_bytes = 0) {
  std::vector<ChatLine> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const u8 k = static_cast<u8>(i % 12);
    ChatLine l;
    l.stamp = "[12:34:56]";
    l.text = "line " + std::to_string(i) + " of the evening's chatter, long enough to wrap once in a narrow window";
    if (text_bytes > 0) {
      while (l.text.size() < text_bytes) l.text += " and more of it";
      l.text.resize(text_bytes);
    }
    l.kind.tag = static_cast<ChatLineTag>(k);
    if (k == 7 || k == 8) l.kind.peer = kTellPeers[i % 5];
    if (k <= 4 || k == 7) l.sender = k == 7 ? kTellPeers[i % 5] : "operator_" + std::to_string(i % 17);
    l.kind.tone = static_cast<u8>(i % 11);
    out.push_back(std::move(l));
  }
  return out;
}

void open_ten_windows(ChatDeck& deck) {
  for (ChatWindowFilter f : {ChatWindowFilter{ChatFilterOoc{}}, ChatWindowFilter{ChatFilterGroup{}},
                             ChatWindowFilter{ChatFilterArena{}}, ChatWindowFilter{ChatFilterHmg{}},
                             ChatWindowFilter{ChatFilterSys{}}})
    open_breakout_window(deck, f);
  for (const char* p : kTellPeers) open_breakout_window(deck, ChatFilterTell{p});
  for (std::size_t i = 0; i < deck.breakout_windows.size(); i += 2) deck.breakout_windows[i].minimised = true;
}

void fill(ChatDeck& deck, const std::vector<ChatLine>& lines) {
  set_chat_history_limit(deck, kHistory);
  for (const ChatLine& l : lines) push_chat_line(deck, l.stamp, l.kind, l.sender, l.text, 0.0);
}

// [SECTION] append

struct AppendInput {
  ChatDeck deck;
  std::vector<ChatLine> incoming;
};
std::unique_ptr<AppendInput> append_input() {
  auto in = std::make_unique<AppendInput>();
  fill(in->deck, sample_lines(kHistory));
  open_ten_windows(in->deck);
  in->deck.deck_on_screen = true;
  in->incoming = sample_lines(kAppends);
  return in;
}
void append_all(AppendInput& in) {
  for (const ChatLine& l : in.incoming) push_chat_line(in.deck, l.stamp, l.kind, l.sender, l.text, 0.0);
}
void deque_all(std::deque<ChatLine>& q, const std::vector<ChatLine>& incoming) {
  for (const ChatLine& l : incoming) {
    if (q.size() >= kHistory) q.pop_front();
    q.push_back(l);
  }
}

void BM_Append10kAtHistory2000With10Windows(benchmark::State& state) {
  auto in = append_input();
  for (auto _ : state) {
    append_all(*in);
    benchmark::DoNotOptimize(in->deck.lines.size());
  }
  state.counters["us_per_append"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kAppends), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
BENCHMARK(BM_Append10kAtHistory2000With10Windows)->Unit(benchmark::kMillisecond);

void BM_Append10kDequeAnchor(benchmark::State& state) {
  const std::vector<ChatLine> history = sample_lines(kHistory), incoming = sample_lines(kAppends);
  std::deque<ChatLine> q(history.begin(), history.end());
  for (auto _ : state) {
    deque_all(q, incoming);
    benchmark::DoNotOptimize(q.size());
  }
}
BENCHMARK(BM_Append10kDequeAnchor)->Unit(benchmark::kMillisecond);

// [SECTION] frame

// A client on a headless ImGui context with its fonts built.
struct DeckHost {
  ImGuiContext* ctx = nullptr;
  ManualClock clock{1'700'000'000.0};
  std::unique_ptr<ClientApp> app;
  std::filesystem::path dir;
  std::vector<ChatLine> lines;
  ChatViewCache laid_out;

  explicit DeckHost(std::size_t history = kHistory, std::size_t text_bytes = 0) {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    dir = std::filesystem::temp_directory_path() / ("talvo_bench_chat_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ClientAppDeps deps;
    deps.env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    deps.read_file = disk_file_reader();
    deps.clock = &clock;
    deps.data_dir = dir;
    deps.self_update_at_start = false;
    app = client_app_new(std::move(deps));
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    lines = sample_lines(history, text_bytes);
    fill(app->chat_deck, lines);
    open_ten_windows(app->chat_deck);
    app->screen_tab = ScreenTab::Viewport;
    for (int i = 0; i < 3; ++i) deck_frame();  // windows laid out once
  }
  ~DeckHost() {
    app.reset();
    ImGui::DestroyContext(ctx);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void deck_frame(std::optional<f32> width = std::nullopt) {
    ImGui::NewFrame();
    // As the operator's drag of the window's edge would leave it.
    if (width) ImGui::SetWindowSize(kDeckWindow, ImVec2(*width, 195.0f));
    render_chat_deck(*app, laid_out, ChatRect{0, 28, 1280, 720}, {});
    ImGui::Render();
  }
  // One frame of a drag that sweeps the width between 400 and 560.
  bool drag_frame() {
    drag_step = (drag_step + 1) % 40;
    const f32 w = 400.0f + 4.0f * static_cast<f32>(drag_step < 20 ? drag_step : 40 - drag_step);
    deck_frame(w);
    const ImGuiWindow* win = ImGui::FindWindowByName(kDeckWindow);
    return win != nullptr && win->Size.x == w;
  }
  static constexpr const char* kDeckWindow = "BASE // TERMINAL###quorvalen_base_terminal";
  int drag_step = 0;
  void text_frame() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(118, 515));
    ImGui::SetNextWindowSize(ImVec2(397, 195));
    ImGui::Begin("anchor", nullptr, ImGuiWindowFlags_NoSavedSettings);
    {
      FontScope font(app->fonts, 10.8f, FontFamily::Monospace);
      ImGui::PushTextWrapPos(0.0f);
      for (const ChatLine& l : lines) {
        ImGui::TextUnformatted(l.stamp.c_str());
        ImGui::SameLine();
        ImGui::TextUnformatted(l.text.c_str());
      }
      ImGui::PopTextWrapPos();
    }
    ImGui::End();
    ImGui::Render();
  }
};

void BM_DeckFrameFullHistory(benchmark::State& state) {
  DeckHost host;
  for (auto _ : state) host.deck_frame();
}
BENCHMARK(BM_DeckFrameFullHistory)->Unit(benchmark::kMicrosecond);

void BM_DeckFrame200Lines(benchmark::State& state) {
  DeckHost host(200);
  for (auto _ : state) host.deck_frame();
}
BENCHMARK(BM_DeckFrame200Lines)->Unit(benchmark::kMicrosecond);

void BM_TextFrameAnchor(benchmark::State& state) {
  DeckHost host;
  for (auto _ : state) host.text_frame();
}
BENCHMARK(BM_TextFrameAnchor)->Unit(benchmark::kMicrosecond);

// Every frame at another width, against the still frame of the same deck.
void drag_frames(benchmark::State& state, std::size_t text_bytes) {
  DeckHost host(kHistory, text_bytes);
  for (int i = 0; i < 4; ++i) host.drag_frame();
  if (!host.drag_frame()) {
    state.SkipWithError("the deck window was not resized");
    return;
  }
  for (auto _ : state) host.drag_frame();
}
void still_frames(benchmark::State& state, std::size_t text_bytes) {
  DeckHost host(kHistory, text_bytes);
  // Every line laid out at the window's width first.
  for (int i = 0; i < 2000 && host.laid_out.unsettled("##deck") > 0; ++i) host.deck_frame();
  for (auto _ : state) host.deck_frame();
}

void BM_DeckDragFrame90B(benchmark::State& state) { drag_frames(state, 90); }
BENCHMARK(BM_DeckDragFrame90B)->Unit(benchmark::kMicrosecond);
void BM_DeckStillFrame90B(benchmark::State& state) { still_frames(state, 90); }
BENCHMARK(BM_DeckStillFrame90B)->Unit(benchmark::kMicrosecond);
void BM_DeckDragFrame4KiB(benchmark::State& state) { drag_frames(state, 4096); }
BENCHMARK(BM_DeckDragFrame4KiB)->Unit(benchmark::kMicrosecond);
void BM_DeckStillFrame4KiB(benchmark::State& state) { still_frames(state, 4096); }
BENCHMARK(BM_DeckStillFrame4KiB)->Unit(benchmark::kMicrosecond);

std::unique_ptr<AppendInput> g_append;
std::vector<ChatLine> g_incoming;
std::deque<ChatLine> g_queue;
std::unique_ptr<DeckHost> g_host;

}  // namespace

int main(int argc, char** argv) {
  const talvo::bench::FreshCase fresh[] = {
      {"BM_Append10kAtHistory2000With10Windows", [] { g_append = append_input(); }, [] { append_all(*g_append); }},
      {"BM_Append10kDequeAnchor",
       [] {
         const std::vector<ChatLine> h = sample_lines(kHistory);
         g_queue.assign(h.begin(), h.end());
         g_incoming = sample_lines(kAppends);
       },
       [] { deque_all(g_queue, g_incoming); }},
      {"BM_DeckFrameFullHistory", [] { g_host = std::make_unique<DeckHost>(); }, [] { g_host->deck_frame(); }},
      {"BM_DeckFrame200Lines", [] { g_host = std::make_unique<DeckHost>(200); }, [] { g_host->deck_frame(); }},
      {"BM_TextFrameAnchor", [] { g_host = std::make_unique<DeckHost>(); }, [] { g_host->text_frame(); }},
  };
  const talvo::bench::RatioPair pairs[] = {
      {"BM_Append10kAtHistory2000With10Windows", "BM_Append10kDequeAnchor"},
      {"BM_DeckFrameFullHistory", "BM_TextFrameAnchor"},
      {"BM_DeckFrameFullHistory", "BM_DeckFrame200Lines"},
      {"BM_DeckDragFrame90B", "BM_DeckStillFrame90B"},
      {"BM_DeckDragFrame4KiB", "BM_DeckStillFrame4KiB"},
  };
  const int rc = talvo::bench::bench_main(argc, argv, fresh, pairs);
  // The client's runtime threads stop before the exit handlers take their
  // libraries down under them.
  g_host.reset();
  return rc;
}
