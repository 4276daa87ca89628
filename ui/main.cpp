// The talvo executable: start-up only.
#include <cstdio>

#include "client/launcher/startup.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/startup_prefetch.hpp"
#include "ui/shell/window_host.hpp"

namespace talvo {

int client_main() {
  prepare_start_heap();

  // The fonts are read and the atlas made ready while the window opens.
  begin_startup_prefetch();

  // 1.-3. Self-update leftovers go on a detached thread.
  start_leftover_cleanup(current_executable_path());

  // 4. Window options, 5. icon (baked into the executable).
  const RunnerOptions options = client_window_options();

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
