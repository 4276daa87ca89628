// An installed client reduced to its self-update: it runs the whole task
// with the process's own environment (manifest address, home folder) and
// the root key in TALVO_TEST_ROOT_KEY. A finished update never returns
// here: the process ends once the new build has started. Otherwise it
// prints what the task reported and exits with 3.
#include <cstdio>
#include <cstdlib>
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "client/launcher/self_update.hpp"

int main() {
  using namespace talvo;
  const char* key = std::getenv("TALVO_TEST_ROOT_KEY");
  if (key == nullptr) return 2;
  Runtime runtime(Runtime::Options{.workers = 1, .blocking_threads = 2});
  auto [tx, rx] = make_channel<TaskResult>();
  SelfUpdateSettings settings;
  settings.root_key_hex = key;
  settings.client_version = "0.2.25";
  boost::asio::co_spawn(boost::asio::make_strand(runtime.io_context()),
                        run_launcher_self_update(runtime, SelfUpdateReport{tx, {}}, settings), boost::asio::use_future)
      .get();
  while (auto r = rx.try_recv()) {
    if (const auto* line = std::get_if<StatusLine>(&*r)) std::fprintf(stderr, "%s\n", line->text.c_str());
    if (const auto* fault = std::get_if<Fault>(&*r)) std::fprintf(stderr, "FAULT %s\n", fault->text.c_str());
  }
  return 3;
}
