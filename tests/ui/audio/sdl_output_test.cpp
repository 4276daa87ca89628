// The SDL2 output through SDL's disk driver: no sound card needed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "ui/audio/engine.hpp"
#include "ui/audio/sdl_output.hpp"
#include "support/event_wait.hpp"

namespace talvo {
namespace {

std::vector<f32> read_floats(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<f32> out(bytes.size() / sizeof(f32));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(f32));
  return out;
}

// Waits until the file holds at least `bytes`, or gives up at kEventWait.
bool file_reaches(const std::filesystem::path& p, std::uintmax_t bytes) {
  const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(p, ec);
    if (!ec && size >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

class SdlDiskOutput : public ::testing::Test {
 protected:
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("talvo_sdl_audio_" + std::to_string(::getpid()) + ".raw");
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "5", 1);
  }
  void TearDown() override {
    ::unsetenv("SDL_AUDIODRIVER");
    std::filesystem::remove(file);
  }
};

TEST_F(SdlDiskOutput, RendersExactSilenceAtRestAndBoundedOutputWithEvents) {
  auto block = make_audio_scene_block({});
  {
    auto host = make_sdl_audio_host();
    auto start = create_audio_engine(*host, block);
    ASSERT_TRUE(start.engine.stream) << start.status_line;
    EXPECT_TRUE(start.status_line.starts_with("AUDIO_DSP // ZERO-ASSET 3D ENGINE ONLINE (")) << start.status_line;
    // The driver's thread writes each callback's block to the file: the
    // events go in once the first blocks are out, and the stream stops once
    // blocks rendered after them are out too.
    ASSERT_TRUE(file_reaches(file, 2048 * sizeof(f32)));
    store_audio_flag(block->scene_active, true);
    for (u8 k = 0; k < sound_event_kind_count; ++k) {
      push_audio_event(start.engine, {.kind = static_cast<SoundEventKind>(k), .position = SoundPosition{1, 0, -12}});
    }
    const std::uintmax_t at_events = std::filesystem::file_size(file);
    ASSERT_TRUE(file_reaches(file, std::max<std::uintmax_t>(at_events + 16384, 8192 * sizeof(f32))));
  }
  const auto samples = read_floats(file);
  ASSERT_GT(samples.size(), 4096u);
  // The first callback ran before any event was pushed.
  for (usize i = 0; i < 2048; ++i) ASSERT_EQ(samples[i], 0.0f) << i;
  for (f32 v : samples) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0f);
}

// The host opens the device on its own thread from the moment it is made;
// a host dropped before anything asked for the device waits for that thread
// and leaves no driver or device behind.
TEST_F(SdlDiskOutput, AHostDroppedBeforeItWasAskedLeavesNoDriverRunning) {
  for (int i = 0; i < 3; ++i) {
    { auto host = make_sdl_audio_host(); }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
  // And one asked at once still plays.
  auto host = make_sdl_audio_host();
  auto start = create_audio_engine(*host, make_audio_scene_block({}));
  EXPECT_TRUE(start.engine.stream) << start.status_line;
}

TEST(SdlOutput, UnknownDriverGivesTheSilentFallback) {
  ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  auto host = make_sdl_audio_host();
  auto start = create_audio_engine(*host, make_audio_scene_block({}));
  ::unsetenv("SDL_AUDIODRIVER");
  EXPECT_FALSE(start.engine.stream);
  EXPECT_EQ(start.status_line, "AUDIO_DSP // SILENT FALLBACK (no default output audio device)");
}

// A device that cannot open leaves no audio driver running behind the
// silent fallback once the host lets go (the window does after each frame):
// a live driver keeps probing for devices for the whole run (ALSA's hotplug
// thread rescans every card and its configuration).
TEST(SdlOutput, SilentFallbackShutsTheAudioDriverDownWhenTheHostLetsGo) {
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", "/nonexistent-talvo-folder/out.raw", 1);  // the open fails
  auto host = make_sdl_audio_host();
  auto start = create_audio_engine(*host, make_audio_scene_block({}));
  EXPECT_FALSE(start.engine.stream);
  EXPECT_TRUE(start.status_line.starts_with("AUDIO_DSP // SILENT FALLBACK (")) << start.status_line;
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);  // not shut down on the way to the first frame
  host->release_unused();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);  // the host is still alive here

  // Asking the same host again works, and a playing stream keeps the driver
  // after the host lets go.
  const auto file = std::filesystem::temp_directory_path() / ("talvo_sdl_fallback_" + std::to_string(::getpid()) + ".raw");
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  {
    auto again = create_audio_engine(*host, make_audio_scene_block({}));
    EXPECT_TRUE(again.engine.stream) << again.status_line;
    host->release_unused();
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  ::unsetenv("SDL_AUDIODRIVER");
  ::unsetenv("SDL_DISKAUDIOFILE");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace talvo
