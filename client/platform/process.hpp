#pragma once
// Processes: the running client's own arguments and the start of a detached
// program.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace talvo {

// The running process's command-line arguments without the program name, in
// order and byte for byte; nullopt when they cannot be read.
std::optional<std::vector<std::string>> own_arguments();

// Starts `program` with `args` (the program name is added in front) in a
// session of its own, standard streams on the null device, no descriptor of
// ours inherited beyond them, the environment passed on. The working folder
// is ours, else `fallback_dir` when ours cannot be read. Nothing waits for
// the child. "Failed to start {program}" over the OS error.
Result<void> start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::optional<std::filesystem::path>& fallback_dir);

}  // namespace talvo
