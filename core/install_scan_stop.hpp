#pragma once
// The install scan with a stop query, for a scan that must not outlive its
// caller: the query is asked before each file, each chunk and each block of
// a whole-file hash, and once it answers true the scan reads nothing more
// and fails with kInstallScanStopped. A large install is many gigabytes;
// closing the client must not wait for it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "core/install_verify.hpp"

namespace talvo {

using StopQuery = std::function<bool()>;

inline constexpr std::string_view kInstallScanStopped = "Install scan stopped";

Result<InstallScan> verify_install(const std::filesystem::path& install_root, const BuildManifest& manifest,
                                   const StopQuery& stop);
Result<InstallScan> verify_install(const std::filesystem::path& install_root, const BuildManifest& manifest,
                                   const std::optional<CodesignEntries>& receipt_entries, const StopQuery& stop);

}  // namespace talvo
