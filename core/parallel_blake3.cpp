#include "core/parallel_blake3.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <tbb/parallel_invoke.h>

// Primitives of the packaged C code (blake3_impl.h, which is not C++-clean).
extern "C" {
void blake3_compress_in_place(uint32_t cv[8], const uint8_t block[BLAKE3_BLOCK_LEN], uint8_t block_len,
                              uint64_t counter, uint8_t flags);
void blake3_hash_many(const uint8_t* const* inputs, size_t num_inputs, size_t blocks, const uint32_t key[8],
                      uint64_t counter, bool increment_counter, uint8_t flags, uint8_t flags_start,
                      uint8_t flags_end, uint8_t* out);
}

namespace talvo {
namespace {

constexpr u8 kChunkStart = 1 << 0;
constexpr u8 kChunkEnd = 1 << 1;
constexpr u8 kParent = 1 << 2;
constexpr u8 kRoot = 1 << 3;

constexpr u32 kIv[8] = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
                        0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u};

// Below this a subtree is not split further: a task then hashes at least
// this many bytes, enough to amortise scheduling.
constexpr std::size_t kDefaultSerialBytes = 64 * 1024;

using Cv = std::array<u8, 32>;

void store_words(const u32 words[8], u8* out) {
  for (int i = 0; i < 8; ++i) {
    out[4 * i + 0] = static_cast<u8>(words[i]);
    out[4 * i + 1] = static_cast<u8>(words[i] >> 8);
    out[4 * i + 2] = static_cast<u8>(words[i] >> 16);
    out[4 * i + 3] = static_cast<u8>(words[i] >> 24);
  }
}

// Chaining value of one chunk (1 to 1024 bytes), not the root.
void chunk_cv(const u8* in, std::size_t len, u64 counter, u8* out) {
  u32 cv[8];
  std::memcpy(cv, kIv, sizeof cv);
  const std::size_t blocks = (len + kBlake3BlockLen - 1) / kBlake3BlockLen;
  for (std::size_t b = 0; b < blocks; ++b) {
    u8 block[kBlake3BlockLen] = {};
    const std::size_t n = std::min(kBlake3BlockLen, len - b * kBlake3BlockLen);
    std::memcpy(block, in + b * kBlake3BlockLen, n);
    u8 flags = 0;
    if (b == 0) flags |= kChunkStart;
    if (b + 1 == blocks) flags |= kChunkEnd;
    blake3_compress_in_place(cv, block, static_cast<u8>(n), counter, flags);
  }
  store_words(cv, out);
}

void parent_cv(const u8* left, const u8* right, u8 extra_flags, u8* out) {
  u8 block[kBlake3BlockLen];
  std::memcpy(block, left, 32);
  std::memcpy(block + 32, right, 32);
  u32 cv[8];
  std::memcpy(cv, kIv, sizeof cv);
  blake3_compress_in_place(cv, block, kBlake3BlockLen, 0, kParent | extra_flags);
  store_words(cv, out);
}

// Bytes in the left subtree of a tree over `len` bytes (len > one chunk):
// the largest power-of-two number of whole chunks that leaves at least one
// byte for the right.
std::size_t left_len(std::size_t len) {
  const u64 full_chunks = (len - 1) / kBlake3ChunkLen;
  return static_cast<std::size_t>(std::bit_floor(full_chunks)) * kBlake3ChunkLen;
}

// Per-thread scratch of the one-thread subtree hash, kept between calls so a
// scan takes its memory once per thread, not once per subtree.
struct SerialScratch {
  std::vector<u8> cvs, next;
  std::vector<const u8*> inputs;
};

// One thread: every chunk's value through the SIMD many-input primitive,
// then pairwise parent merging, which yields the same left-complete tree.
void serial_subtree_cv(const u8* in, std::size_t len, u64 counter, u8* out) {
  thread_local SerialScratch scratch;
  auto& [cvs, next, inputs] = scratch;
  const std::size_t full = len / kBlake3ChunkLen;
  const std::size_t tail = len % kBlake3ChunkLen;
  const std::size_t count = full + (tail ? 1 : 0);
  if (cvs.size() < count * 32) cvs.resize(count * 32);
  if (next.size() < ((count + 1) / 2) * 32) next.resize(((count + 1) / 2) * 32);
  inputs.resize(full);
  for (std::size_t i = 0; i < full; ++i) inputs[i] = in + i * kBlake3ChunkLen;
  blake3_hash_many(inputs.data(), full, kBlake3ChunkLen / kBlake3BlockLen, kIv, counter, true, 0, kChunkStart,
                   kChunkEnd, cvs.data());
  if (tail) chunk_cv(in + full * kBlake3ChunkLen, tail, counter + full, cvs.data() + full * 32);

  u8* cur = cvs.data();
  u8* nxt = next.data();
  std::size_t n = count;
  while (n > 1) {
    const std::size_t pairs = n / 2;
    inputs.resize(pairs);
    for (std::size_t i = 0; i < pairs; ++i) inputs[i] = cur + i * 64;
    blake3_hash_many(inputs.data(), pairs, 1, kIv, 0, false, kParent, 0, 0, nxt);
    if (n % 2) std::memcpy(nxt + pairs * 32, cur + (n - 1) * 32, 32);
    n = pairs + n % 2;
    std::swap(cur, nxt);
  }
  std::memcpy(out, cur, 32);
}

void subtree_cv(const u8* in, std::size_t len, u64 counter, std::size_t serial_bytes, u8* out) {
  if (len <= kBlake3ChunkLen) {
    chunk_cv(in, len, counter, out);
    return;
  }
  if (len <= serial_bytes) {
    serial_subtree_cv(in, len, counter, out);
    return;
  }
  const std::size_t left = left_len(len);
  Cv l, r;
  tbb::parallel_invoke([&] { subtree_cv(in, left, counter, serial_bytes, l.data()); },
                       [&] {
                         subtree_cv(in + left, len - left, counter + left / kBlake3ChunkLen, serial_bytes,
                                    r.data());
                       });
  parent_cv(l.data(), r.data(), 0, out);
}


// The file ended before the bytes asked for.
constexpr int kShrank = -1;
// The caller's stop query answered true.
constexpr int kStopped = -2;

// Reads exactly `len` bytes at `offset`: 0, kShrank, or the errno of a failed
// read. Interrupted reads are retried.
int read_fully(int fd, u8* buf, std::size_t len, u64 offset) {
  std::size_t done = 0;
  while (done < len) {
    const u64 at = offset + done;
    if (at > static_cast<u64>(std::numeric_limits<off_t>::max())) return EOVERFLOW;
    const ssize_t n = ::pread(fd, buf + done, len - done, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return kShrank;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// This thread's read buffer. A subtree task reads and hashes without
// yielding to the pool, so one buffer per thread is never shared.
u8* read_buffer(std::size_t len) {
  thread_local std::unique_ptr<u8[]> buf;
  thread_local std::size_t capacity = 0;
  if (capacity < len) {
    buf = std::make_unique_for_overwrite<u8[]>(len);
    capacity = len;
  }
  return buf.get();
}

void leaf_cv(const u8* in, std::size_t len, u64 counter, u8* out) {
  if (len <= kBlake3ChunkLen) {
    chunk_cv(in, len, counter, out);
  } else {
    serial_subtree_cv(in, len, counter, out);
  }
}

u64 now_ns() {
  return static_cast<u64>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// --- The guard for a mapped file cut short under the hash ---
//
// Each thread marks the mapped bytes it is about to touch. A SIGBUS inside
// them means the file now ends before them: the pages from the fault on are
// replaced by zero pages, the hash runs on to its end, and the leaf is
// reported short. Any other SIGBUS goes to whoever handled it before.

struct MapWindow {
  const u8* begin;
  const u8* end;
  bool hit;
};
constinit thread_local MapWindow t_window{nullptr, nullptr, false};

struct sigaction g_previous_bus {};
std::uintptr_t g_page_size = 4096;

void on_sigbus(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  MapWindow& w = t_window;
  const auto* at = static_cast<const u8*>(info->si_addr);
  if (info->si_code > 0 && w.begin != nullptr && at >= w.begin && at < w.end) {
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(at) & ~(g_page_size - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(w.end) + g_page_size - 1) & ~(g_page_size - 1);
    if (::mmap(reinterpret_cast<void*>(from), to - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
               0) != MAP_FAILED) {
      w.hit = true;
      errno = saved_errno;
      return;
    }
  }
  errno = saved_errno;
  if (g_previous_bus.sa_flags & SA_SIGINFO) {
    g_previous_bus.sa_sigaction(sig, info, context);
    return;
  }
  if (g_previous_bus.sa_handler != SIG_DFL && g_previous_bus.sa_handler != SIG_IGN) {
    g_previous_bus.sa_handler(sig);
    return;
  }
  // Nobody else wanted it: the default action, as if we had never been here.
  // A faulting access faults again on return; a sent signal is sent again.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGBUS, &dfl, nullptr);
  if (info->si_code <= 0) ::raise(sig);
}

void install_sigbus_guard() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (const long page = ::sysconf(_SC_PAGESIZE); page > 0) g_page_size = static_cast<std::uintptr_t>(page);
    struct sigaction sa {};
    sa.sa_sigaction = on_sigbus;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &g_previous_bus);
  });
}

// Marks [p, p + len) as this thread's guarded bytes for its lifetime.
class GuardedWindow {
 public:
  GuardedWindow(const u8* p, std::size_t len) {
    t_window = {p, p + len, false};
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~GuardedWindow() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_window = {nullptr, nullptr, false};
  }
  bool hit() const {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return t_window.hit;
  }
};

// Hashes mapped bytes: 0, or kShrank when the file ended before them.
// The pages come in by the hash's own faults: populating them first walks
// every page once more and costs more than the faults it saves.
int mapped_leaf_cv(const u8* p, std::size_t len, u64 counter, u8* out) {
  const GuardedWindow guard(p, len);
  leaf_cv(p, len, counter, out);
  return guard.hit() ? kShrank : 0;
}

// --- The method probe ---

detail::ReadMethodProbe g_probe;
std::atomic<FileReadMethod> g_method{FileReadMethod::kAuto};

// A choice older than this is timed again at the next file: the page cache
// and the machine's load change between scans.
constexpr u64 kReprobeAfterNs = u64{10'000'000'000};

struct FileTree {
  int fd;
  std::size_t subtree_bytes;
  const std::function<bool()>* stop = nullptr;
  const u8* map = nullptr;  // the whole file, or null: every leaf reads
  FileReadMethod forced = FileReadMethod::kAuto;  // kRead or kMap, or kAuto: the probe decides
  bool probing = false;
  std::atomic<int> failure{0};  // the first errno, kShrank or kStopped; later tasks skip their reads
  std::atomic<u64> probed_map_bytes{0};
  std::atomic<u64> release_ns{0};  // while probing: time spent letting mapped pieces go
};

// A large mapped file is let go piece by piece right behind the hash, not
// all at once at the end: the pages' bookkeeping is still in cache then, and
// on several cores each thread unmaps the pieces it hashed.
constexpr u64 kReleaseBytes = u64{16} << 20;

void release_piece(FileTree& tree, u64 offset, u64 len) {
  const u64 t0 = tree.probing ? now_ns() : 0;
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(tree.map + offset) & ~(g_page_size - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(tree.map + offset + len) + g_page_size - 1) &
                            ~(g_page_size - 1);
  // The pages stay in the page cache; only this mapping of them goes.
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  if (tree.probing) tree.release_ns.fetch_add(now_ns() - t0, std::memory_order_relaxed);
}

void file_subtree_cv(FileTree& tree, u64 offset, u64 len, u64 parent_len, u8* out);

void hash_file_subtree(FileTree& tree, u64 offset, u64 len, u8* out) {
  if (tree.failure.load(std::memory_order_relaxed) != 0) return;
  if (len <= tree.subtree_bytes) {
    if (tree.stop && (*tree.stop)()) {
      int none = 0;
      tree.failure.compare_exchange_strong(none, kStopped, std::memory_order_relaxed);
      return;
    }
    FileReadMethod method = FileReadMethod::kRead;
    bool timed = false;
    if (tree.map) {
      method = tree.forced != FileReadMethod::kAuto ? tree.forced : g_probe.chosen();
      if (method == FileReadMethod::kAuto) {
        method = g_probe.method_for_leaf(offset / tree.subtree_bytes);
        timed = true;
      }
    }
    const u64 t0 = timed ? now_ns() : 0;
    const u64 counter = offset / kBlake3ChunkLen;
    int rc = 0;
    if (method == FileReadMethod::kMap) {
      rc = mapped_leaf_cv(tree.map + offset, static_cast<std::size_t>(len), counter, out);
      if (timed) tree.probed_map_bytes.fetch_add(len, std::memory_order_relaxed);
    } else {
      u8* buf = read_buffer(tree.subtree_bytes);
      rc = read_fully(tree.fd, buf, static_cast<std::size_t>(len), offset);
      if (rc == 0) leaf_cv(buf, static_cast<std::size_t>(len), counter, out);
    }
    if (rc != 0) {
      int none = 0;
      tree.failure.compare_exchange_strong(none, rc, std::memory_order_relaxed);
      return;
    }
    if (timed) g_probe.record_leaf(method, len, now_ns() - t0);
    return;
  }
  const u64 left = left_len(len);
  Cv l, r;
  tbb::parallel_invoke([&] { file_subtree_cv(tree, offset, left, len, l.data()); },
                       [&] { file_subtree_cv(tree, offset + left, len - left, len, r.data()); });
  parent_cv(l.data(), r.data(), 0, out);
}

// The subtree's value, then its mapped bytes let go if it is one piece.
void file_subtree_cv(FileTree& tree, u64 offset, u64 len, u64 parent_len, u8* out) {
  hash_file_subtree(tree, offset, len, out);
  if (tree.map && len <= kReleaseBytes && parent_len > kReleaseBytes) release_piece(tree, offset, len);
}

// A read-only mapping of a file's first bytes, unmapped at scope exit.
class FileMapping {
 public:
  FileMapping(int fd, u64 len) : len_(static_cast<std::size_t>(len)) {
    if (len > std::numeric_limits<std::size_t>::max()) return;
    void* p = ::mmap(nullptr, len_, PROT_READ, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) data_ = static_cast<const u8*>(p);
  }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  ~FileMapping() {
    if (!data_) return;
    // The pages go first, under this mapping's own lock: munmap clears them
    // while the process's map lock is held, and meanwhile every other
    // thread's mmap and munmap sleeps.
    ::madvise(const_cast<u8*>(data_), len_, MADV_DONTNEED);
    ::munmap(const_cast<u8*>(data_), len_);
  }
  const u8* data() const { return data_; }

 private:
  const u8* data_ = nullptr;
  std::size_t len_;
};

// Streams to the end of whatever is there: for files that are not regular
// or that changed size under a sized read.
Result<Blake3Hash> hash_to_end(int fd) {
  constexpr std::size_t kStep = 64 * 1024;
  u8* buf = read_buffer(kStep);
  Blake3Hasher hasher;
  off_t offset = 0;
  while (true) {
    const ssize_t n = ::pread(fd, buf, kStep, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error(errno));
    }
    if (n == 0) break;
    hasher.update(std::span<const u8>(buf, static_cast<std::size_t>(n)));
    offset += n;
  }
  return hasher.finalize();
}

}  // namespace

namespace detail {

Blake3Hash blake3_parallel(std::span<const u8> data, std::size_t serial_bytes) {
  // A single chunk is its own root: the plain hasher handles it.
  if (data.size() <= kBlake3ChunkLen) return blake3(data);
  serial_bytes = std::max(serial_bytes, kBlake3ChunkLen);
  const std::size_t left = left_len(data.size());
  Cv l, r;
  tbb::parallel_invoke([&] { subtree_cv(data.data(), left, 0, serial_bytes, l.data()); },
                       [&] {
                         subtree_cv(data.data() + left, data.size() - left, left / kBlake3ChunkLen, serial_bytes,
                                    r.data());
                       });
  Blake3Hash out;
  parent_cv(l.data(), r.data(), kRoot, out.data());
  return out;
}

Result<std::optional<Blake3Hash>> blake3_fd_prefix(int fd, u64 len, std::size_t subtree_bytes,
                                                   const std::function<bool()>* stop, FileReadMethod method) {
  // A file that fits one subtree is read and hashed by this thread alone:
  // one copy costs less than mapping, faulting and unmapping.
  if (len <= subtree_bytes) {
    u8* buf = read_buffer(subtree_bytes);
    const int rc = read_fully(fd, buf, static_cast<std::size_t>(len), 0);
    if (rc == kShrank) return std::nullopt;
    if (rc != 0) return std::unexpected(errno_error(rc));
    return blake3(std::span<const u8>(buf, static_cast<std::size_t>(len)));
  }
  if (method == FileReadMethod::kAuto) method = file_read_method();
  if (method == FileReadMethod::kAuto) {
    if (const u64 at = g_probe.chosen_at_ns(); at != 0 && now_ns() - at > kReprobeAfterNs) g_probe.reset();
  }
  const bool probing = method == FileReadMethod::kAuto && g_probe.chosen() == FileReadMethod::kAuto;
  const bool wants_map =
      method == FileReadMethod::kMap || (method == FileReadMethod::kAuto && g_probe.chosen() != FileReadMethod::kRead);

  const u64 t0 = probing ? now_ns() : 0;
  std::optional<FileMapping> mapping;
  if (wants_map) {
    install_sigbus_guard();
    mapping.emplace(fd, len);
  }
  // Every split falls on a multiple of the subtree size (a power of two
  // chunks), so each task reads one aligned subtree.
  FileTree tree{fd, subtree_bytes, stop};
  tree.map = mapping ? mapping->data() : nullptr;
  tree.forced = method;
  tree.probing = probing;
  const u64 t1 = probing ? now_ns() : 0;
  const u64 left = left_len(len);
  Cv l, r;
  tbb::parallel_invoke([&] { file_subtree_cv(tree, 0, left, len, l.data()); },
                       [&] { file_subtree_cv(tree, left, len - left, len, r.data()); });
  int rc = tree.failure.load();
  if (tree.map && rc == 0) {
    // A cut inside the last page reads as zeros, not as a fault.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      rc = errno;
    } else if (static_cast<u64>(st.st_size) < len) {
      rc = kShrank;
    }
  }
  if (probing && tree.map) {
    const u64 t2 = now_ns();
    mapping.reset();
    g_probe.record_map_overhead(tree.probed_map_bytes.load(),
                                (t1 - t0) + (now_ns() - t2) + tree.release_ns.load(std::memory_order_relaxed));
  }
  if (rc == kShrank) {
    return std::nullopt;
  } else if (rc == kStopped) {
    return make_error(std::string(kHashStopped));
  } else if (rc != 0) {
    return std::unexpected(errno_error(rc));
  }
  Blake3Hash out;
  parent_cv(l.data(), r.data(), kRoot, out.data());
  return out;
}

FileReadMethod ReadMethodProbe::method_for_leaf(u64 leaf_index) const {
  const bool read_full = read_.taken.load(std::memory_order_relaxed) >= kSamples;
  const bool map_full = map_.taken.load(std::memory_order_relaxed) >= kSamples;
  if (read_full != map_full) return read_full ? FileReadMethod::kMap : FileReadMethod::kRead;
  return leaf_index % 2 ? FileReadMethod::kMap : FileReadMethod::kRead;
}

void ReadMethodProbe::record_leaf(FileReadMethod method, u64 bytes, u64 ns) {
  // A short tail leaf times mostly its own overhead.
  if (bytes < 16 * 1024 || method == FileReadMethod::kAuto) return;
  Samples& s = method == FileReadMethod::kMap ? map_ : read_;
  const int slot = s.taken.fetch_add(1, std::memory_order_relaxed);
  if (slot >= kSamples) return;
  const u64 per_kib = ns * 1024 / bytes;
  s.ns_per_kib[slot].store(static_cast<u32>(std::min<u64>(per_kib, std::numeric_limits<u32>::max())),
                           std::memory_order_relaxed);
  s.filled.fetch_add(1, std::memory_order_release);
  choose_if_full();
}

void ReadMethodProbe::record_map_overhead(u64 bytes, u64 ns) {
  map_overhead_bytes_.fetch_add(bytes, std::memory_order_relaxed);
  map_overhead_ns_.fetch_add(ns, std::memory_order_relaxed);
}

void ReadMethodProbe::choose_if_full() {
  if (read_.filled.load(std::memory_order_acquire) < kSamples || map_.filled.load(std::memory_order_acquire) < kSamples) {
    return;
  }
  u32 read[kSamples], map[kSamples];
  for (int i = 0; i < kSamples; ++i) {
    read[i] = read_.ns_per_kib[i].load(std::memory_order_relaxed);
    map[i] = map_.ns_per_kib[i].load(std::memory_order_relaxed);
  }
  const u64 overhead_bytes = map_overhead_bytes_.load(std::memory_order_relaxed);
  const double overhead =
      overhead_bytes ? static_cast<double>(map_overhead_ns_.load(std::memory_order_relaxed)) * 1024.0 /
                           static_cast<double>(overhead_bytes)
                     : 0.0;
  FileReadMethod none = FileReadMethod::kAuto;
  if (chosen_.compare_exchange_strong(none, choose_read_method(read, map, overhead), std::memory_order_acq_rel)) {
    chosen_at_ns_.store(std::max<u64>(now_ns(), 1), std::memory_order_relaxed);
  }
}

void ReadMethodProbe::reset() {
  for (Samples* s : {&read_, &map_}) {
    s->taken.store(0, std::memory_order_relaxed);
    s->filled.store(0, std::memory_order_relaxed);
  }
  map_overhead_bytes_.store(0, std::memory_order_relaxed);
  map_overhead_ns_.store(0, std::memory_order_relaxed);
  chosen_at_ns_.store(0, std::memory_order_relaxed);
  chosen_.store(FileReadMethod::kAuto, std::memory_order_release);
}

void reset_read_method_probe() { g_probe.reset(); }

FileReadMethod choose_read_method(std::span<const u32> read_ns_per_kib, std::span<const u32> map_ns_per_kib,
                                  double map_overhead_ns_per_kib) {
  auto median = [](std::span<const u32> samples) {
    std::vector<u32> v(samples.begin(), samples.end());
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return static_cast<double>(v[v.size() / 2]);
  };
  if (read_ns_per_kib.empty() || map_ns_per_kib.empty()) return FileReadMethod::kRead;
  const double read = median(read_ns_per_kib);
  const double map = median(map_ns_per_kib) + map_overhead_ns_per_kib;
  return map < 0.95 * read ? FileReadMethod::kMap : FileReadMethod::kRead;
}

}  // namespace detail

Blake3Hash blake3_parallel(std::span<const u8> data) {
  return detail::blake3_parallel(data, kDefaultSerialBytes);
}

void set_file_read_method(FileReadMethod method) { g_method.store(method, std::memory_order_relaxed); }
FileReadMethod file_read_method() { return g_method.load(std::memory_order_relaxed); }
FileReadMethod file_read_method_in_use() {
  const FileReadMethod method = file_read_method();
  return method != FileReadMethod::kAuto ? method : g_probe.chosen();
}

Result<std::optional<Blake3Hash>> blake3_fd_prefix(int fd, u64 len) {
  return detail::blake3_fd_prefix(fd, len, kFileSubtreeBytes);
}

Result<std::optional<Blake3Hash>> blake3_fd_prefix(int fd, u64 len, const std::function<bool()>& stop) {
  return detail::blake3_fd_prefix(fd, len, kFileSubtreeBytes, stop ? &stop : nullptr);
}

Result<Blake3Hash> blake3_fd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno_error(errno));
  if (!S_ISREG(st.st_mode)) return hash_to_end(fd);
  auto hash = TRY(blake3_fd_prefix(fd, static_cast<u64>(st.st_size)));
  if (hash) return *hash;
  return hash_to_end(fd);
}

Result<Blake3Hash> blake3_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_error(errno));
  auto hash = blake3_fd(fd);
  ::close(fd);
  return hash;
}

}  // namespace talvo
