#pragma once
// Proves a zstd-compressed download against the length and BLAKE3 a signed
// manifest gives: one game chunk (bytes handed back) or the client
// executable (written to its staging path). CPU-bound: run on a blocking
// pool, never on an async worker.
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/types.hpp"

namespace talvo {

Result<std::vector<u8>> verify_update_chunk(std::vector<u8> compressed, std::string expected_hash,
                                            u64 expected_len);

Result<void> verify_launcher_binary(std::vector<u8> compressed, u64 expected_len, std::string expected_hash,
                                    std::filesystem::path staging_path);

}  // namespace talvo
