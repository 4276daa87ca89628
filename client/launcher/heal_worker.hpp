#pragma once
// One heal worker repairs one damaged chunk: fetch its compressed bytes,
// prove them on the blocking pool, write them at the chunk's offset, count
// the progress. Bytes that failed the proof are never written. Also the two
// small senders every update task reports through.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.hpp"
#include "base/types.hpp"
#include "client/accounts/task_result.hpp"
#include "client/launcher/cancel_signal.hpp"
#include "client/launcher/chunk_source.hpp"
#include "client/runtime/channel.hpp"
#include "client/runtime/http_client.hpp"
#include "client/runtime/repaint.hpp"
#include "client/runtime/runtime.hpp"
#include "core/chunk_check.hpp"
#include "core/install_verify.hpp"

namespace talvo {

// Sends one result (dropped when the UI side is gone), then asks for a repaint.
void send_task_result(const ChannelSender<TaskResult>& results, const RepaintHandle& repaint, TaskResult result);
void send_status_line(const ChannelSender<TaskResult>& results, const RepaintHandle& repaint, std::string text);

// The heal's shared progress: its lock orders the reports, so they leave
// with chunks_done strictly increasing; the counters may be read without it.
struct HealProgressCounters {
  std::mutex lock;
  std::atomic<u64> chunks_done{0};
  std::atomic<u64> bytes_done{0};  // compressed bytes, the amount downloaded
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  ChannelSender<TaskResult> results;
  RepaintHandle repaint;
};

// Writes `bytes` at `offset` into the existing file install_root/rel_path,
// opened beneath the root without following links, neither created nor
// truncated. Errors name the file and carry the system's message.
Result<void> write_chunk_at_offset(const std::filesystem::path& install_root, std::string_view rel_path,
                                   std::span<const u8> bytes, u64 offset);
using ChunkWriter =
    std::function<Result<void>(const std::filesystem::path&, std::string_view, std::span<const u8>, u64)>;

// Decode buffers handed from one worker to the next, so a heal touches the
// same pages for every chunk instead of fresh ones.
class ChunkBufferPool {
 public:
  std::unique_ptr<ChunkBuffer> take();
  void give_back(std::unique_ptr<ChunkBuffer> buffer);

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<ChunkBuffer>> free_;
};

// What every worker of one heal shares.
struct HealShared {
  Runtime* runtime = nullptr;
  std::shared_ptr<const HttpClient> client;  // absent for a local folder
  std::filesystem::path install_root;
  ChunkSource source;
  std::optional<std::string> worker_token;  // trimmed, absent when blank
  std::shared_ptr<HealProgressCounters> progress;
  u64 chunks_total = 0;
  u64 bytes_total = 0;
  std::size_t body_limit = kHttpBodyLimit;  // a local chunk file is read up to this size
  CancelSignal cancel;
  ChunkWriter write_chunk = write_chunk_at_offset;
  std::shared_ptr<ChunkBufferPool> buffers = std::make_shared<ChunkBufferPool>();
};

struct WorkerOutcome {
  enum class End : u8 { Done, Failed, Cancelled };
  End end = End::Done;
  Error error;  // when Failed
};

// Never throws: a failure of any step, an exception included, is its outcome.
boost::asio::awaitable<WorkerOutcome> heal_chunk_worker(DeltaChunk chunk, std::shared_ptr<const HealShared> shared);

}  // namespace talvo
