#pragma once
// The stored macro profile: <data folder>/macros/hotbuttons_<key>.json,
// eight buttons per operator key. Written atomically; a file that cannot be
// read as a profile is moved aside (never overwritten by the next save).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "client/macros/macro_button.hpp"

namespace talvo {

inline constexpr std::size_t MACRO_PROFILE_KEY_CHARS = 40;
inline constexpr std::string_view kOfflineProfileKey = "offline_sandbox";
inline constexpr std::string_view kOnlineFallbackProfileKey = "online_operator";

// Trimmed, only [A-Za-z0-9_-] kept, at most 40, lower-cased. May be empty.
std::string sanitize_profile_key(std::string_view raw);

// None for an empty key.
std::optional<std::filesystem::path> macro_profile_path(const std::filesystem::path& data_dir,
                                                        std::string_view profile_key);

// The profile file's text: two-space indent, no final newline.
std::string write_macro_profile(const MacroSlots& slots);

// The stored buttons in order (labels normalised); any fault rejects the
// whole text with a message saying what was wrong.
Result<std::vector<MacroButton>> read_macro_profile(std::string_view text);

// The class defaults with the stored buttons laid over slots 1.. (at most
// eight); an empty list gives the defaults.
MacroSlots merge_stored_profile(const std::vector<MacroButton>& stored, ClassId class_id);

// What loading a profile file found. Unreadable: not a profile and it could
// not be set aside either; it is held, never written over this session.
enum class ProfileLoad : u8 { Loaded, Missing, MovedAside, Unreadable };

struct LoadedProfile {
  MacroSlots slots;
  ProfileLoad outcome = ProfileLoad::Missing;
  std::optional<std::string> notice;  // the status line for MovedAside and Unreadable
};

// Reads the file at `path` (none: the class defaults). A file that exists
// but is not a valid profile is set aside with a ".bad-<unix secs>" suffix.
LoadedProfile load_profile_file(const std::optional<std::filesystem::path>& path, ClassId class_id, i64 unix_secs);

// Creates the folder and replaces the file atomically.
Result<void> save_profile_file(const std::filesystem::path& path, const MacroSlots& slots);

}  // namespace talvo
