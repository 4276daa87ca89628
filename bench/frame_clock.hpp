#pragma once
// Shared by the frame benches: a headless ImGui context to paint a frame
// into, and the CPU clock of the measuring thread.
#include <chrono>
#include <ctime>

#include <imgui.h>

namespace talvo::bench {

// A headless ImGui context: display size and a built font atlas, no window.
struct HeadlessImGui {
  HeadlessImGui() {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    // As the window's GL renderer declares: a draw list may pass 64K vertices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  }
  ~HeadlessImGui() { ImGui::DestroyContext(ctx); }
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;
  ImGuiContext* ctx;
};

// CPU time of this thread: on a shared machine the wall time of a single
// frame mostly shows the scheduler.
struct ThreadCpuClock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<ThreadCpuClock>;
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(duration(ts.tv_sec * 1'000'000'000LL + ts.tv_nsec));
  }
};

}  // namespace talvo::bench
