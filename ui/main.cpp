// The talvo executable: start-up only.
#include <cstdio>

#include "ui/assets/embedded_assets.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/image.hpp"
#include "client/launcher/startup.hpp"
#include "ui/shell/window_host.hpp"

namespace talvo {

int client_main() {
  // 1.-3. Self-update leftovers go on a detached thread.
  start_leftover_cleanup(current_executable_path());

  // 4. Window options, 5. icon.
  RunnerOptions options;
  options.title = kWindowTitle;
  options.width = kWindowWidth;
  options.height = kWindowHeight;
  options.min_width = kWindowMinWidth;
  options.min_height = kWindowMinHeight;
  std::optional<std::span<const unsigned char>> png = find_embedded_asset("orlem_icon.png");
  Result<RgbaImage> icon = png ? decode_image(*png) : make_error("missing");
  if (!icon) {
    std::fprintf(stderr, "Failed to decode orlem_icon.png\n");
    return 1;
  }
  options.icon = resize_lanczos3(*icon, 64, 64);

  // 6. The runner owns the main thread until the window closes.
  Result<void> ran = run_window(options, [](ClientAppDeps deps) { return client_app_new(std::move(deps)); });
  if (!ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().to_string().c_str());
    return 1;
  }
  return 0;
}

}  // namespace talvo

int main() { return talvo::client_main(); }
