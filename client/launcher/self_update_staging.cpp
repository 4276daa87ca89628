// Index
//   [SECTION] Staging and swap
//   [SECTION] Application bundle
//   [SECTION] Receipt
//   [SECTION] Relaunch
#include "client/launcher/self_update_staging.hpp"

#include <cerrno>
#include <cstdlib>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/hex.hpp"
#include "base/json_record_write.hpp"
#include "base/unicode.hpp"
#include "client/launcher/update_fault.hpp"
#include "client/platform/process.hpp"
#include "core/chunk_check.hpp"
#include "core/launcher_binary.hpp"
#include "core/parallel_blake3.hpp"

namespace talvo {

namespace fs = std::filesystem;

namespace {

// An executable larger than this is not one of ours.
constexpr u64 kExecutableMaxBytes = u64{1} << 30;

bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

std::error_code errno_code(int err) { return std::error_code(err, std::system_category()); }

Error from_code(std::error_code ec) { return Error(ec.message()); }

}  // namespace

// [SECTION] Staging and swap

asio::awaitable<UpdateResult<void>> stage_release_binary_checked(Runtime& runtime, std::vector<u8> compressed,
                                                                 const LauncherReleaseManifest& manifest,
                                                                 fs::path staging_path) {
  const u64 expected_len = manifest.uncompressed_size;
  const std::string expected_hash(trim_white_space(manifest.blake3_hash));
  // Which step failed says whose fault it is: the proof (the download is not
  // the signed build) or the write (this disk, this folder).
  UpdateFaultKind step = UpdateFaultKind::Trust;
  Result<void> staged;
  try {
    staged = co_await runtime.run_blocking([&]() -> Result<void> {
      Result<std::vector<u8>> proven = prove_launcher_binary(compressed, expected_len, expected_hash);
      if (!proven) return std::unexpected(std::move(proven).error());
      std::vector<u8>().swap(compressed);
      step = UpdateFaultKind::Circumstance;
      return write_launcher_staging(staging_path, *proven);
    });
  } catch (const std::exception& e) {
    remove_quietly(staging_path);
    co_return std::unexpected(
        UpdateFault{UpdateFaultKind::Circumstance, Error(e.what()).wrap("SELF_UPDATE_STAGE_JOIN_ERR")});
  }
  if (!staged) {
    remove_quietly(staging_path);
    co_return std::unexpected(UpdateFault{step, std::move(staged).error()});
  }
  co_return UpdateResult<void>{};
}

asio::awaitable<Result<void>> stage_release_binary(Runtime& runtime, std::vector<u8> compressed,
                                                   const LauncherReleaseManifest& manifest, fs::path staging_path) {
  UpdateResult<void> staged =
      co_await stage_release_binary_checked(runtime, std::move(compressed), manifest, std::move(staging_path));
  if (!staged) co_return std::unexpected(std::move(staged).error().error);
  co_return Result<void>{};
}

SwapFileOps system_swap_ops() {
  SwapFileOps ops;
  ops.keep_backup = [](const fs::path& from, const fs::path& to) -> std::error_code {
    if (::link(from.c_str(), to.c_str()) == 0) return {};
    const int err = errno;
    // Folders on file systems without hard links get a copy instead.
    if (err != EPERM && err != EXDEV && err != ENOTSUP && err != EMLINK && err != ENOSYS) return errno_code(err);
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec) remove_quietly(to);
    return ec;
  };
  ops.rename = [](const fs::path& from, const fs::path& to) -> std::error_code {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return errno_code(errno);
  };
  return ops;
}

Result<void> swap_in_staged_binary(const fs::path& exe, const fs::path& staging, const fs::path& backup,
                                   const SwapFileOps& ops) {
  // 1. Something to swap in.
  if (!exists_no_follow(staging)) return make_error(fmt::format("Staged launcher binary {} does not exist", staging.string()));

  // The new build takes over the running one's permissions (the staging
  // file is owner-only while it is written), and stays runnable by its owner.
  struct stat running {};
  if (::stat(exe.c_str(), &running) == 0) {
    if (UniqueFd staged(::open(staging.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)); staged)
      (void)::fchmod(staged.get(), (running.st_mode & 0777) | S_IRUSR | S_IXUSR);
  }

  // 2. A backup of an earlier update goes; if it cannot, step 3 says so.
  if (exists_no_follow(backup)) remove_quietly(backup);

  // 3. The running build also under the backup name; it stays at `exe`.
  if (std::error_code ec = ops.keep_backup(exe, backup)) {
    remove_quietly(staging);
    return std::unexpected(
        from_code(ec).wrap(fmt::format("Failed to move running executable {} to {}", exe.string(), backup.string())));
  }

  // 4. The new build over the running one in one step.
  if (std::error_code ec = ops.rename(staging, exe)) {
    // rename(2) either replaced `exe` or left it alone; should the running
    // build be gone all the same, the backup goes back in its place.
    if (!exists_no_follow(exe)) {
      (void)ops.rename(backup, exe);
    } else {
      remove_quietly(backup);
    }
    remove_quietly(staging);
    return std::unexpected(
        from_code(ec).wrap(fmt::format("Failed to activate new executable {}; rolled back original binary", exe.string())));
  }

  // The swap survives a power cut once the folder is on disk.
  if (UniqueFd dir(::open(exe.parent_path().empty() ? "." : exe.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
    ::fsync(dir.get());
  return {};
}

// [SECTION] Application bundle

std::optional<fs::path> macos_bundle_root(const fs::path& exe) {
  const fs::path macos = exe.parent_path();
  if (macos.filename() != "MacOS") return std::nullopt;
  const fs::path contents = macos.parent_path();
  if (contents.filename() != "Contents") return std::nullopt;
  const fs::path bundle = contents.parent_path();
  const std::string name = bundle.filename().native();
  if (!is_valid_utf8(name) || count_chars(name) < 5) return std::nullopt;
  if (!ascii_ieq(std::string_view(name).substr(name.size() - 4), ".app")) return std::nullopt;
  return bundle;
}

std::string bundle_info_plist(std::string_view version) {
  // The version passed the strict SemVer parse: nothing in it needs escaping.
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "    <key>CFBundleName</key>\n"
      "    <string>TALVO</string>\n"
      "    <key>CFBundleDisplayName</key>\n"
      "    <string>TALVO</string>\n"
      "    <key>CFBundleIdentifier</key>\n"
      "    <string>{}</string>\n"
      "    <key>CFBundleVersion</key>\n"
      "    <string>{}</string>\n"
      "    <key>CFBundleShortVersionString</key>\n"
      "    <string>{}</string>\n"
      "    <key>CFBundlePackageType</key>\n"
      "    <string>APPL</string>\n"
      "    <key>CFBundleExecutable</key>\n"
      "    <string>talvo</string>\n"
      "    <key>NSHighResolutionCapable</key>\n"
      "    <true/>\n"
      "</dict>\n"
      "</plist>\n",
      kBundleIdentifier, version, version);
}

void rewrite_bundle_info_plist(const fs::path& bundle_root, std::string_view version) {
  std::string_view v = trim_white_space(version);
  while (!v.empty() && (v.front() == 'v' || v.front() == 'V')) v.remove_prefix(1);
  const fs::path plist = bundle_root / "Contents" / "Info.plist";
  std::error_code ec;
  if (fs::symlink_status(plist, ec).type() != fs::file_type::regular || ec) return;
  (void)write_file_atomic(plist, bundle_info_plist(v), FileAccess::Shared);
}

// [SECTION] Receipt

std::optional<fs::path> self_update_receipt_path(const EnvLookup& env) {
  std::optional<std::string> home = env("HOME");
  if (!home) home = env("USERPROFILE");
  if (!home) return std::nullopt;
  return fs::path(*home) / kSelfUpdateReceiptFolder / kSelfUpdateReceiptName;
}

std::string self_update_receipt_text(const LauncherSelfUpdateReceipt& receipt) {
  return json_record_pretty_text(receipt);
}

namespace {

fs::path canonical_or_given(const fs::path& exe) {
  std::error_code ec;
  fs::path canonical = fs::canonical(exe, ec);
  return ec ? exe : canonical;
}

std::string file_hash_hex(std::string_view bytes) {
  return hex_encode(blake3_parallel(std::span(reinterpret_cast<const u8*>(bytes.data()), bytes.size())));
}

}  // namespace

void write_self_update_receipt(const EnvLookup& env, const fs::path& exe, std::string_view manifest_hash) {
  const std::optional<fs::path> path = self_update_receipt_path(env);
  if (!path) return;
  Result<std::string> bytes = read_file_bytes(exe, kExecutableMaxBytes);
  if (!bytes) return;
  LauncherSelfUpdateReceipt receipt;
  receipt.exe_path = utf8_lossy(canonical_or_given(exe).native());
  receipt.exe_len = bytes->size();
  receipt.post_sign_blake3 = file_hash_hex(*bytes);
  receipt.manifest_blake3 = ascii_lowered(trim_white_space(manifest_hash));
  (void)write_file_atomic(*path, self_update_receipt_text(receipt), FileAccess::Shared);
}

bool read_self_update_receipt(const EnvLookup& env, const fs::path& exe, std::string_view manifest_hash) {
  // 1.-3. Nothing to compare with, or the executable is that very build.
  const std::string_view wanted = trim_white_space(manifest_hash);
  if (wanted.empty()) return true;
  Result<std::string> bytes = read_file_bytes(exe, kExecutableMaxBytes);
  if (!bytes) return true;
  const std::string own = file_hash_hex(*bytes);
  if (ascii_ieq(own, wanted)) return true;

  // 4.-5. The receipt of the update that installed these bytes for that hash.
  const std::optional<fs::path> path = self_update_receipt_path(env);
  if (!path) return false;
  Result<std::string> text = read_file_bytes(*path);
  if (!text) return false;
  auto receipt = decode_json_text<LauncherSelfUpdateReceipt>(*text);
  if (!receipt) return false;
  return fs::path(receipt->exe_path) == canonical_or_given(exe) && receipt->exe_len == bytes->size() &&
         ascii_ieq(receipt->post_sign_blake3, own) && ascii_ieq(receipt->manifest_blake3, wanted);
}

// [SECTION] Relaunch

Result<void> spawn_updated_launcher(const fs::path& exe) {
  const std::vector<std::string> args = own_arguments().value_or(std::vector<std::string>{});
  if (Result<void> started = start_detached(exe, args, exe.parent_path()); !started) {
    return std::unexpected(std::move(started).error().wrap(fmt::format("Failed to spawn updated launcher at {}", exe.string())));
  }
  // Nothing of this client runs any more: no exit handlers, no window close.
  std::_Exit(0);
}

}  // namespace talvo
