#pragma once
// Shared by the screenshot drivers: read the frame back, keep it as a PNG,
// and check that something was drawn.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <imgui.h>
#include <stb_image_write.h>

#include "base/error.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/window_host.hpp"

namespace talvo::shots {

// Lit share and distinct colours (capped at 4096) of a frame.
inline bool non_blank(const RgbaImage& img, double& lit_share, std::size_t& colours) {
  std::set<u32> seen;
  std::size_t lit = 0;
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    const u32 c = (u32(img.pixels[i]) << 16) | (u32(img.pixels[i + 1]) << 8) | img.pixels[i + 2];
    if (c != 0) ++lit;
    if (seen.size() < 4096) seen.insert(c);
  }
  lit_share = static_cast<double>(lit) / (img.pixels.size() / 4);
  colours = seen.size();
  return lit_share > 0.003 && colours > 8;
}

// Writes the current frame to out/file_name; false when it looks blank.
inline bool save_frame(const std::filesystem::path& out, const std::string& file_name) {
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  RgbaImage img = read_back_buffer(static_cast<int>(size.x), static_cast<int>(size.y));
  stbi_write_png((out / file_name).c_str(), static_cast<int>(img.width), static_cast<int>(img.height), 4,
                 img.pixels.data(), static_cast<int>(img.width) * 4);
  double lit = 0;
  std::size_t colours = 0;
  const bool ok = non_blank(img, lit, colours);
  std::printf("%s: %.1f%% lit, %zu colours%s\n", file_name.c_str(), lit * 100.0, colours, ok ? "" : "  BLANK");
  return ok;
}

// Runs the real client window with `options`; the process exit code.
inline int run_client_window(const RunnerOptions& options, const int& failures, const std::filesystem::path& out) {
  Result<void> ran = run_window(options, [](ClientAppDeps deps) { return client_app_new(std::move(deps)); });
  if (!ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().to_string().c_str());
    return 1;
  }
  std::printf("%d failure(s); screenshots in %s\n", failures, out.c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace talvo::shots
