#include "core/install_verify.hpp"

#include "core/install_scan_stop.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>
#include <system_error>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "base/hex.hpp"
#include "core/codesign_receipt.hpp"
#include "core/manifest_paths.hpp"
#include "core/manifest_verify.hpp"
#include "core/open_beneath.hpp"
#include "core/parallel_blake3.hpp"
#include "core/update_addresses.hpp"

namespace talvo {
namespace {

DeltaChunk delta_of(const ManifestFile& file, const FileChunk& chunk) {
  return DeltaChunk{file.rel_path,   chunk.blake3_hash,     chunk.offset, chunk.uncompressed_size,
                    chunk.compressed_size, file.total_size};
}

FileVerdict not_intact(const ManifestFile& file, std::vector<DeltaChunk> deltas) {
  FileVerdict verdict;
  verdict.deltas = std::move(deltas);
  // Without chunks there is nothing to fetch, yet the file must be made.
  if (file.chunks.empty()) verdict.bare = BareFile{file.rel_path, file.total_size};
  return verdict;
}

FileVerdict all_chunks_missing(const ManifestFile& file) {
  std::vector<DeltaChunk> deltas;
  deltas.reserve(file.chunks.size());
  for (const auto& chunk : file.chunks) deltas.push_back(delta_of(file, chunk));
  return not_intact(file, std::move(deltas));
}

// Reads exactly buf.size() bytes at `offset`; false on an error or an early
// end of file.
bool read_exact(int fd, std::span<u8> buf, u64 offset) {
  if (offset > static_cast<u64>(std::numeric_limits<off_t>::max())) return false;
  std::size_t done = 0;
  while (done < buf.size()) {
    const u64 at = offset + done;
    if (at > static_cast<u64>(std::numeric_limits<off_t>::max())) return false;
    const ssize_t n = ::pread(fd, buf.data() + done, buf.size() - done, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Whether the entry itself (not a folder above it) is a symbolic link.
bool entry_is_link(int root_fd, const std::string& rel_path) {
  struct stat st {};
  return ::fstatat(root_fd, rel_path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// One file, against the install root opened once for the whole scan (-1 when
// the root itself cannot be opened: every file is then missing).
Result<FileVerdict> verify_file_beneath(int root_fd, const ManifestFile& file,
                                        const std::optional<CodesignEntries>& receipt_entries,
                                        const StopQuery& stop) {
  TRY_VOID(check_install_rel_path(file.rel_path));
  if (root_fd < 0) return all_chunks_missing(file);
  // Through links, as the game reads its files: data linked in from another
  // disk is judged by what it holds. Non-blocking so a FIFO in the install
  // cannot stall the scan; only regular files count as openable.
  const auto opened = open_for_reading(root_fd, file.rel_path, O_NOCTTY | O_NONBLOCK);
  if (!opened) return all_chunks_missing(file);
  const UniqueFd& fd = *opened;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno_error(errno));
  if (!S_ISREG(st.st_mode)) return all_chunks_missing(file);
  const auto length = static_cast<u64>(st.st_size);

  // The whole file's hash, taken once on first need. A file that shrinks
  // while it is read has none and matches nothing: the chunk check follows.
  bool hashed = false;
  std::optional<std::string> whole_hex;
  auto whole_matches = [&](std::string_view expected) -> Result<bool> {
    if (!hashed) {
      if (const auto hash = TRY(blake3_fd_prefix(fd.get(), length, stop))) whole_hex = hex_encode(*hash);
      hashed = true;
    }
    return whole_hex && *whole_hex == expected;
  };

  if (length == file.total_size && TRY(whole_matches(file.full_blake3_hash))) {
    return FileVerdict{true, {}, std::nullopt};
  }
  if (receipt_entries) {
    const auto entry = receipt_entries->find(file.rel_path);
    if (entry != receipt_entries->end() && path_in_app_bundle(file.rel_path) && length == entry->second.len &&
        TRY(whole_matches(entry->second.blake3_hash))) {
      return FileVerdict{true, {}, std::nullopt};
    }
  }

  if (file.chunks.empty()) return not_intact(file, {});
  // The heal replaces a link by a file of its own rather than write through
  // it, so none of the target's chunks carries over: every chunk is a delta.
  if (entry_is_link(root_fd, file.rel_path)) return all_chunks_missing(file);

  std::vector<DeltaChunk> deltas;
  std::vector<u8> buf;
  for (const auto& chunk : file.chunks) {
    if (stop && stop()) return make_error(std::string(kInstallScanStopped));
    buf.resize(chunk.uncompressed_size);
    if (!read_exact(fd.get(), buf, chunk.offset) || hex_encode(blake3_parallel(buf)) != chunk.blake3_hash) {
      deltas.push_back(delta_of(file, chunk));
    }
  }
  if (deltas.empty()) {
    if (length != file.total_size) {
      // Every chunk matches but the file is too long: rewriting the last
      // chunk makes the heal set the file to its total_size.
      deltas.push_back(delta_of(file, file.chunks.back()));
    } else {
      // Right length, every chunk matches, yet the whole hash differs: the
      // file is not the build's, whatever its chunks say. It is damaged as a
      // whole; a heal that cannot change it ends at its post-patch check.
      return all_chunks_missing(file);
    }
  }
  return not_intact(file, std::move(deltas));
}

}  // namespace

Result<FileVerdict> verify_install_file(const std::filesystem::path& install_root, const ManifestFile& file,
                                        const std::optional<CodesignEntries>& receipt_entries) {
  const auto root = open_install_root(install_root);
  return verify_file_beneath(root ? root->get() : -1, file, receipt_entries, {});
}

Result<InstallScan> verify_install(const std::filesystem::path& install_root, const BuildManifest& manifest,
                                   const std::optional<CodesignEntries>& receipt_entries) {
  return verify_install(install_root, manifest, receipt_entries, StopQuery{});
}

Result<InstallScan> verify_install(const std::filesystem::path& install_root, const BuildManifest& manifest,
                                   const std::optional<CodesignEntries>& receipt_entries, const StopQuery& stop) {
  const std::size_t count = manifest.files.size();
  std::vector<FileVerdict> verdicts(count);
  std::atomic<bool> failed{false};
  std::mutex error_lock;
  std::optional<Error> first_error;

  const auto root = open_install_root(install_root);
  const int root_fd = root ? root->get() : -1;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      if (failed.load(std::memory_order_relaxed) || (stop && stop())) return;
      auto verdict = verify_file_beneath(root_fd, manifest.files[i], receipt_entries, stop);
      if (!verdict) {
        const std::lock_guard lock(error_lock);
        if (!first_error) first_error = std::move(verdict.error());
        failed.store(true, std::memory_order_relaxed);
        return;
      }
      verdicts[i] = std::move(*verdict);
    }
  });
  // A stopped scan judged only some files: its partial verdicts mean nothing.
  if (stop && stop()) return make_error(std::string(kInstallScanStopped));
  if (first_error) return std::unexpected(std::move(*first_error));

  InstallScan scan;
  scan.total_files = count;
  for (auto& verdict : verdicts) {
    if (verdict.intact) {
      ++scan.intact_files;
      continue;
    }
    for (auto& delta : verdict.deltas) {
      scan.delta_bytes += delta.compressed_size;
      scan.delta_chunks.push_back(std::move(delta));
    }
    if (verdict.bare) scan.bare_files.push_back(std::move(*verdict.bare));
  }
  return scan;
}

Result<InstallScan> verify_install(const std::filesystem::path& install_root, const BuildManifest& manifest) {
  return verify_install(install_root, manifest, StopQuery{});
}

Result<InstallScan> verify_install(const std::filesystem::path& install_root, const BuildManifest& manifest,
                                   const StopQuery& stop) {
  std::optional<CodesignEntries> entries;
  if (is_macos_arm64(manifest.platform) && manifest.verified_signature_hex) {
    const std::string key = normalized_signature_hex(*manifest.verified_signature_hex);
    if (!key.empty()) {
      if (auto receipt = read_codesign_receipt(install_root)) {
        if (auto node = receipt->manifests.extract(key)) entries = std::move(node.mapped());
      }
    }
  }
  return verify_install(install_root, manifest, entries, stop);
}

}  // namespace talvo
