#include "client/launcher/heal_worker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "base/file_io.hpp"
#include "base/unicode.hpp"
#include "client/launcher/result_context.hpp"
#include "core/manifest_paths.hpp"
#include "core/open_beneath.hpp"

namespace talvo {

namespace {

constexpr double kBytesPerMiB = 1024.0 * 1024.0;

// A chunk is fetched and proven at most this many times, the waits between
// tries doubling from the backoff.
constexpr u32 kChunkAttempts = 4;
constexpr std::chrono::milliseconds kChunkRetryBackoff{200};


WorkerOutcome failed(Error e) { return {WorkerOutcome::End::Failed, std::move(e)}; }
WorkerOutcome cancelled() { return {WorkerOutcome::End::Cancelled, Error("cancelled")}; }

void report_progress(HealProgressCounters& p, const DeltaChunk& chunk, u64 chunks_total, u64 bytes_total) {
  std::lock_guard lock(p.lock);
  const u64 chunks = p.chunks_done.fetch_add(1) + 1;
  const u64 bytes = p.bytes_done.fetch_add(chunk.compressed_size) + chunk.compressed_size;
  const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - p.started).count();
  const double seconds = std::max(elapsed, 0.001);
  send_task_result(p.results, p.repaint,
                   HealProgress{chunks, chunks_total, bytes, bytes_total, static_cast<double>(bytes) / kBytesPerMiB / seconds});
}

// The chunk's compressed bytes from its source.
asio::awaitable<Result<std::string>> fetch_chunk(const DeltaChunk& chunk, const HealShared& shared, bool& was_cancelled) {
  const ChunkLocation where = locate_chunk(shared.source, chunk.blake3_hash, shared.worker_token);
  if (where.file) {
    // The job refers to this frame, which waits for it (captured copies of
    // non-trivial values do not survive the hop to the pool intact).
    const std::filesystem::path& path = *where.file;
    const u64 limit = shared.body_limit;
    co_return co_await shared.runtime->run_blocking([&path, limit]() -> Result<std::string> {
      return add_context(read_file_bytes(path, limit), fmt::format("Failed to read chunk {}", path.string()));
    });
  }
  auto body = co_await fetch_update_bytes(*shared.client, where.url, where.bearer, shared.cancel);
  if (!body) {
    was_cancelled = body.error().stage == FetchFailure::Stage::Cancelled;
    co_return std::unexpected(std::move(body.error().error));
  }
  co_return std::move(*body);
}

// Completes after `delay` on the caller's executor; true when it ran out.
asio::awaitable<bool> pause(std::chrono::milliseconds delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
  co_return true;
}

// Steps 1-2 once: the compressed bytes from the source, decoded and proven
// on the blocking pool into `out`. Nothing when the heal was cancelled.
asio::awaitable<std::optional<Result<void>>> fetch_and_prove(const DeltaChunk& chunk, const HealShared& shared,
                                                             ChunkBuffer* out) {
  bool was_cancelled = false;
  Result<std::string> compressed = co_await fetch_chunk(chunk, shared, was_cancelled);
  if (was_cancelled || shared.cancel.cancelled()) co_return std::nullopt;
  if (!compressed) co_return Result<void>(std::unexpected(std::move(compressed).error()));
  co_return co_await shared.runtime->run_blocking([&compressed, &chunk, out]() {
    const std::span<const u8> bytes(reinterpret_cast<const u8*>(compressed->data()), compressed->size());
    return verify_update_chunk(bytes, chunk.blake3_hash, chunk.uncompressed_size, *out);
  });
}

asio::awaitable<WorkerOutcome> run_worker(const DeltaChunk& chunk, const HealShared& shared) {
  if (shared.cancel.cancelled()) co_return cancelled();
  std::unique_ptr<ChunkBuffer> buffer = shared.buffers->take();
  struct GiveBack {
    ChunkBufferPool& pool;
    std::unique_ptr<ChunkBuffer>& buffer;
    ~GiveBack() { pool.give_back(std::move(buffer)); }
  } give_back{*shared.buffers, buffer};
  ChunkBuffer* out = buffer.get();

  // 1.-2. Fetched and proven. One transient failure among thousands of
  // chunks must not fail the heal: a failed fetch or proof is tried again a
  // bounded number of times, waiting longer each time, and the patch console
  // says so. Writes are not retried: a disk that refuses one chunk refuses
  // the next.
  for (u32 attempt = 1;; ++attempt) {
    std::optional<Result<void>> proven = co_await fetch_and_prove(chunk, shared, out);
    if (!proven) co_return cancelled();
    if (*proven) break;
    if (attempt >= kChunkAttempts) co_return failed(std::move(*proven).error());
    send_status_line(shared.progress->results, shared.progress->repaint,
                     fmt::format("HEAL_RETRY // CHUNK {} ATTEMPT {}/{}: {}", cut_to_chars(chunk.blake3_hash, 12),
                                 attempt + 1, kChunkAttempts, proven->error().to_string()));
    const auto delay = kChunkRetryBackoff * (1u << (attempt - 1));
    if (!co_await unless_cancelled(pause(delay), shared.cancel)) co_return cancelled();
  }

  // 3. Written in place; a cancelled heal writes nothing more.
  if (shared.cancel.cancelled()) co_return cancelled();
  Result<void> written = co_await shared.runtime->run_blocking([&shared, &chunk, out]() {
    return shared.write_chunk(shared.install_root, chunk.rel_path, out->bytes(), chunk.offset);
  });
  if (!written) co_return failed(std::move(written).error());

  // 4. Progress.
  report_progress(*shared.progress, chunk, shared.chunks_total, shared.bytes_total);
  co_return WorkerOutcome{};
}

}  // namespace

void send_task_result(const ChannelSender<TaskResult>& results, const RepaintHandle& repaint, TaskResult result) {
  (void)results.send(std::move(result));
  repaint.request_repaint();
}

void send_status_line(const ChannelSender<TaskResult>& results, const RepaintHandle& repaint, std::string text) {
  send_task_result(results, repaint, StatusLine{std::move(text)});
}

Result<void> write_chunk_at_offset(const std::filesystem::path& install_root, std::string_view rel_path,
                                   std::span<const u8> bytes, u64 offset) {
  const std::string context = fmt::format("Failed to write chunk into {}", rel_path);
  auto in_file = [&](Error e) { return std::move(e).wrap(context); };
  TRY_VOID(check_install_rel_path(rel_path));
  const UniqueFd root = TRY(add_context(open_install_root(install_root), context));
  // Never through a link, never blocking on a FIFO put there since the
  // preparation, and only into a regular file.
  UniqueFd fd = TRY(add_context(open_beneath(root.get(), rel_path, O_WRONLY | O_NONBLOCK | O_NOCTTY), context));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(in_file(errno_error(errno)));
  if (!S_ISREG(st.st_mode)) return std::unexpected(in_file(Error("not a regular file")));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(in_file(errno_error(errno)));
    }
    if (n == 0) return std::unexpected(in_file(errno_error(EIO)));
    done += static_cast<std::size_t>(n);
  }
  if (const int err = fd.close(); err != 0) return std::unexpected(in_file(errno_error(err)));
  return {};
}

std::unique_ptr<ChunkBuffer> ChunkBufferPool::take() {
  std::lock_guard lock(mutex_);
  if (free_.empty()) return std::make_unique<ChunkBuffer>();
  std::unique_ptr<ChunkBuffer> b = std::move(free_.back());
  free_.pop_back();
  return b;
}

void ChunkBufferPool::give_back(std::unique_ptr<ChunkBuffer> buffer) {
  if (!buffer) return;
  std::lock_guard lock(mutex_);
  free_.push_back(std::move(buffer));
}

asio::awaitable<WorkerOutcome> heal_chunk_worker(DeltaChunk chunk, std::shared_ptr<const HealShared> shared) {
  try {
    co_return co_await run_worker(chunk, *shared);
  } catch (const std::exception& e) {
    co_return failed(Error(e.what()).wrap("heal worker ended abnormally"));
  }
}

}  // namespace talvo
