#pragma once
// Before any worker starts: every file the heal writes exists beneath the
// install root at its manifest length, and the build's executable may run.
#include <filesystem>

#include "base/error.hpp"
#include "core/install_verify.hpp"
#include "core/manifest.hpp"

namespace talvo {

// For each file of the manifest (in manifest order) that has a delta chunk or
// is a bare file of the scan: creates the missing folders above it and the
// file itself (never truncating), sets its length to total_size and reserves
// its blocks, so a full disk shows here rather than halfway through the
// chunks. Folders and files are reached beneath the root without following
// links; an entry that is not a regular file (a link, a FIFO, an empty
// folder) is replaced by one, a file with other hard links is copied to a
// new file renamed over it (its other names keep their bytes), and a linked
// folder on the way fails naming the link. The manifest's executable, when
// present, gains execute permission wherever it has read permission. Stops at
// the first failure, naming the file.
Result<void> prepare_heal_files(const std::filesystem::path& install_root, const BuildManifest& manifest,
                                const InstallScan& scan);

// The game's executable gains execute permission wherever it has read
// permission (a missing file is left alone). An install copied or unpacked
// without its modes is intact by every hash, so the launch sets the bit
// itself rather than waiting for a heal that never comes.
Result<void> mark_game_executable(const std::filesystem::path& install_root, std::string_view rel_path);

}  // namespace talvo
