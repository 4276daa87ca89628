#pragma once
// A heal run against the test relay: the runtime, the result channel, an
// install folder, and the run's results collected in send order.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "client/launcher/heal_task.hpp"
#include "support/temp_dir.hpp"
#include "support/test_game_build.hpp"
#include "support/test_relay.hpp"

namespace talvo::testing {

namespace fs = std::filesystem;

inline std::string read_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream out;
  out << f.rdbuf();  // in bulk: files of tens of megabytes are read too
  return out.str();
}

inline void write_text(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every regular file under `root`, relative path -> content.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_symlink() || !e.is_regular_file()) continue;
    out[fs::relative(e.path(), root).string()] = read_text(e.path());
  }
  return out;
}

inline std::vector<u32> kinds_of(const std::vector<TaskResult>& results) {
  std::vector<u32> out;
  for (const TaskResult& r : results) out.push_back(task_result_kind(r));
  return out;
}

// The kinds of a successful heal of `chunks` chunks.
inline std::vector<u32> heal_sequence(std::size_t chunks) {
  std::vector<u32> out{0, 4, 0, 5, 6, 0};
  out.insert(out.end(), chunks, 7u);
  out.insert(out.end(), {0, 5, 8});
  return out;
}

template <class T>
std::vector<T> all_of(const std::vector<TaskResult>& results) {
  std::vector<T> out;
  for (const TaskResult& r : results)
    if (const T* v = std::get_if<T>(&r)) out.push_back(*v);
  return out;
}

inline std::string fault_text(const std::vector<TaskResult>& results) {
  const auto faults = all_of<Fault>(results);
  return faults.empty() ? std::string("(no fault)") : faults.back().text;
}

// Results up to and including the first of `kind` (or a fault), awaited on
// a small context of the test's own.
inline boost::asio::awaitable<void> collect_until(ChannelReceiver<TaskResult>& rx, u32 kind,
                                                  std::vector<TaskResult>& out) {
  while (std::optional<TaskResult> r = co_await rx.recv()) {
    out.push_back(std::move(*r));
    const u32 got = task_result_kind(out.back());
    if (got == kind || got == Fault::kind) co_return;
  }
}

// The same from the test thread: waits for the run's results up to the
// first of `kind`.
inline std::vector<TaskResult> results_until(ChannelReceiver<TaskResult>& rx, u32 kind) {
  std::vector<TaskResult> seen;
  boost::asio::io_context io;
  boost::asio::co_spawn(io, collect_until(rx, kind, seen), boost::asio::detached);
  io.run();
  return seen;
}

class HealRun : public ::testing::Test {
 protected:
  HealRun() : HealRun(Runtime::Options{.workers = 2, .blocking_threads = 4}) {}
  explicit HealRun(Runtime::Options options, const fs::path& base = fs::temp_directory_path())
      : dir_(base), runtime_(options) {}

  // A request for `build` published on relay_, healing into install().
  HealRequest request(bool heal = true) {
    HealRequest r;
    r.results = tx_;
    r.manifest_source = relay_.base_url() + "/v1/games/morrowgale/manifest/linux-x64";
    r.session_token = "tok-123";
    r.install_root = install();
    r.relay_base = relay_.base_url();
    r.chunk_source = relay_.base_url() + "/v1/games/morrowgale/chunks";
    r.heal = heal;
    return r;
  }
  HealSettings settings(const TestGameBuild& build) {
    HealSettings s;
    s.root_key_hex = build.public_key_hex();
    s.host_platform = "linux-x64";
    return s;
  }

  // Runs one whole run and returns what it reported.
  std::vector<TaskResult> run(HealRequest req, HealSettings s, CancelSignal cancel = {}) {
    boost::asio::co_spawn(boost::asio::make_strand(runtime_.io_context()),
                          heal_game_build(runtime_, std::move(req), std::move(s), cancel), boost::asio::use_future)
        .get();
    return drain();
  }
  std::vector<TaskResult> drain() {
    std::vector<TaskResult> out;
    while (auto r = rx_.try_recv()) out.push_back(std::move(*r));
    return out;
  }

  fs::path install() const { return dir_.path() / "game"; }

  // Requests the relay saw for chunks.
  std::vector<RecordedRequest> chunk_requests(const TestRelay& relay) const {
    std::vector<RecordedRequest> out;
    for (auto& r : relay.http_requests())
      if (r.target.find("/chunks/") != std::string::npos) out.push_back(r);
    return out;
  }

  TestRelay relay_;
  TempDir dir_;
  Runtime runtime_;
  std::pair<ChannelSender<TaskResult>, ChannelReceiver<TaskResult>> channel_ = make_channel<TaskResult>();
  ChannelSender<TaskResult>& tx_ = channel_.first;
  ChannelReceiver<TaskResult>& rx_ = channel_.second;
};

}  // namespace talvo::testing
