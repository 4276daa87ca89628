#pragma once
// The opening of every shot program: the output folder named on its command
// line, emptied, and (for programs that run the client) a data folder and a
// home in it that the client takes as its own.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace talvo::shots {

enum class DataFolder : bool { None, Inside };

// None, with the usage printed, when no folder was given.
inline std::optional<std::filesystem::path> fresh_output_folder(int argc, char** argv, const char* program,
                                                                DataFolder data) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", program);
    return std::nullopt;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::remove_all(out);
  if (data == DataFolder::None) {
    std::filesystem::create_directories(out);
  } else {
    std::filesystem::create_directories(out / "data");
    ::setenv("LOCALAPPDATA", (out / "data").c_str(), 1);
    ::setenv("HOME", (out / "home").c_str(), 1);
    ::unsetenv("USERPROFILE");
  }
  return out;
}

}  // namespace talvo::shots
