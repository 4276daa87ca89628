#pragma once
// BLAKE3 of large inputs with the hash tree split over the oneTBB pool, and
// whole-file hashing with the tree's leaves spread over the same pool. The
// packaged C code has no multithreaded API, so subtrees are built on its
// compression primitives; the digest is the standard one.
//
// A file's bytes reach the hash one of two ways: positioned reads into a
// per-thread buffer, or a read-only mapping of the file. Which is cheaper
// depends on the machine: the read pays a copy out of the page cache, the
// mapping pays its page faults, and where page tables are shadowed by a
// hypervisor each fault costs several times the copy. So by default the
// first leaves hashed (after a pause, again) are split between the two and
// timed, and the faster one hashes the rest.
//
// A mapped file that is cut short under the reader would raise SIGBUS; the
// pages past its new end are then replaced by zeros and the hash is dropped
// as if a read had come up short.
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "base/blake3.hpp"
#include "base/error.hpp"

namespace talvo {

// One pool task reads and hashes one aligned subtree of this many bytes (a
// power of two chunks): small enough to stay in the core's cache between the
// copy and the hash, large enough to amortise the read and the scheduling.
inline constexpr std::size_t kFileSubtreeBytes = 256 * 1024;

Blake3Hash blake3_parallel(std::span<const u8> data);

// How file bytes reach the hash. kAuto (the default) times both on the
// first leaves and keeps the faster.
enum class FileReadMethod : u8 { kAuto, kRead, kMap };
// Process-wide; tests and the benchmark force one method.
void set_file_read_method(FileReadMethod method);
FileReadMethod file_read_method();
// The method leaves are hashed with now: the forced one, or under kAuto the
// probe's choice, kAuto while it is still timing both.
FileReadMethod file_read_method_in_use();

// The first `len` bytes of an open file (the file position is left alone).
// nullopt when the file ends before `len` bytes: it shrank while it was
// read, so it cannot match anything measured at that length.
// Errors carry the operating system's message.
Result<std::optional<Blake3Hash>> blake3_fd_prefix(int fd, u64 len);
// The same, asking `stop` before each subtree's bytes are touched: once it
// answers true no further bytes are read and the hash fails with
// kHashStopped.
inline constexpr std::string_view kHashStopped = "hashing stopped";
Result<std::optional<Blake3Hash>> blake3_fd_prefix(int fd, u64 len, const std::function<bool()>& stop);

// The whole file as fstat sizes it; a file that shrinks while it is read is
// hashed again to its new end.
Result<Blake3Hash> blake3_fd(int fd);
Result<Blake3Hash> blake3_file(const std::filesystem::path& path);

namespace detail {
// Subtrees of at most `serial_bytes` are hashed on one thread; tests make it
// one chunk to exercise every split.
Blake3Hash blake3_parallel(std::span<const u8> data, std::size_t serial_bytes);
// `method` kAuto follows the process-wide setting.
Result<std::optional<Blake3Hash>> blake3_fd_prefix(int fd, u64 len, std::size_t subtree_bytes,
                                                   const std::function<bool()>* stop = nullptr,
                                                   FileReadMethod method = FileReadMethod::kAuto);

// Timings of leaves hashed each way, and the choice they lead to. Samples
// are nanoseconds per KiB; a method's figure is the median of its samples
// plus its per-file costs spread over its bytes (mapping and unmapping).
class ReadMethodProbe {
 public:
  static constexpr int kSamples = 16;  // per method before choosing
  // Leaves the probe is still asking for: alternate by leaf index.
  FileReadMethod method_for_leaf(u64 leaf_index) const;
  FileReadMethod chosen() const { return chosen_.load(std::memory_order_acquire); }
  void record_leaf(FileReadMethod method, u64 bytes, u64 ns);
  void record_map_overhead(u64 bytes, u64 ns);
  // Forgets every sample and the choice: the next leaves probe again.
  void reset();
  // When the choice was made (steady clock, ns), 0 while probing.
  u64 chosen_at_ns() const { return chosen_at_ns_.load(std::memory_order_relaxed); }

 private:
  void choose_if_full();
  struct Samples {
    std::atomic<int> taken{0};
    std::atomic<int> filled{0};
    std::atomic<u32> ns_per_kib[kSamples] = {};
  };
  Samples read_, map_;
  std::atomic<u64> map_overhead_ns_{0}, map_overhead_bytes_{0};
  std::atomic<FileReadMethod> chosen_{FileReadMethod::kAuto};
  std::atomic<u64> chosen_at_ns_{0};
};

// The faster of the two by median sample plus per-byte overhead; a mapping
// must win by a clear margin, the read being the method without a signal
// guard.
// Forgets the process-wide probe's samples and choice.
void reset_read_method_probe();

FileReadMethod choose_read_method(std::span<const u32> read_ns_per_kib, std::span<const u32> map_ns_per_kib,
                                  double map_overhead_ns_per_kib);
}  // namespace detail

}  // namespace talvo
