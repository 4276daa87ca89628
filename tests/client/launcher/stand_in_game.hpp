#pragma once
// The stand-in game's bytes, and what it recorded in its working folder.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace talvo::testing {

inline std::string stand_in_game_bytes() {
  std::ifstream f(TALVO_STAND_IN_GAME, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct LaunchRecord {
  bool present = false;
  std::vector<std::string> args;  // after argv[0]
  bool session_leader = false;
  bool null_stdio = false;
  std::string stdio;  // "dev:ino,dev:ino,dev:ino" of its standard streams
};

inline LaunchRecord read_launch_record(const std::filesystem::path& install_root) {
  LaunchRecord r;
  std::ifstream f(install_root / "launch_record.txt", std::ios::binary);
  if (!f) return r;
  r.present = true;
  const std::string all{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  std::size_t at = 0;
  // Each argument ends in a NUL, so "a\0bc\0session_leader=1" yields "a" and "bc" and leaves the
  // position at the text tail.
  for (std::size_t nul; (nul = all.find('\0', at)) != std::string::npos; at = nul + 1) r.args.push_back(all.substr(at, nul - at));
  const std::string tail = all.substr(at);
  r.session_leader = tail.find("session_leader=1") != std::string::npos;
  r.null_stdio = tail.find("null_stdio=1") != std::string::npos;
  // The leading newline keeps this from matching inside "null_stdio="; the 7 below is the length
  // of the whole marker, newline included.
  if (const auto at = tail.find("\nstdio="); at != std::string::npos) {
    const auto from = at + 7;
    r.stdio = tail.substr(from, tail.find('\n', from) - from);
  }
  return r;
}

inline void plan_exit(const std::filesystem::path& install_root, const std::string& plan) {
  std::ofstream(install_root / "exit_plan.txt", std::ios::trunc) << plan;
}

}  // namespace talvo::testing
