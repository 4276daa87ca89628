#pragma once
// The client's data folder: settings.json, identity.json, macro profiles and
// the installed games live in it.
#include <filesystem>

#include "base/error.hpp"
#include "client/platform/env.hpp"

namespace talvo {

// <local app data>/ORLEM/talvo. The local app data folder is LOCALAPPDATA
// when set and not empty; then, on Windows, USERPROFILE\AppData\Local, and
// elsewhere XDG_DATA_HOME, then $HOME/.local/share; else the current folder.
// Never fails and never creates the folder.
std::filesystem::path resolve_data_dir(const EnvLookup& env);
std::filesystem::path resolve_data_dir();

// Creates the data folder with its missing parents, owner-only (0700): it
// holds the device key and the session token. An existing folder is left as
// it is. "Failed to create {path}" wrapping the OS error.
Result<void> create_data_dir(const std::filesystem::path& data_dir);

}  // namespace talvo
