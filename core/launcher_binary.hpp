#pragma once
// The downloaded client executable in two steps, so a caller can tell a
// download that is not the signed build (the proof fails) from a disk or
// folder that refuses it (the write fails). verify_launcher_binary
// (chunk_check.hpp) runs both.
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/types.hpp"

namespace talvo {

// Decodes and checks the length and BLAKE3 (any letter case); the bytes.
Result<std::vector<u8>> prove_launcher_binary(std::span<const u8> compressed, u64 expected_len,
                                              std::string_view expected_hash);
// Writes the staging file, replacing any left there: owner-only while it is
// written, flushed, executable only once complete. A failure removes it.
Result<void> write_launcher_staging(const std::filesystem::path& staging_path, std::span<const u8> bytes);

}  // namespace talvo
