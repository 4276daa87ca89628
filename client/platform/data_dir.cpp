/*
 * Works out the client's data folder from environment variables read through a lookup passed in,
 * taking the first usable one, and creates that folder on request.
 */
#include "client/platform/data_dir.hpp"

#include "base/file_io.hpp"

namespace talvo {
namespace {

// Empty counts as unset; otherwise an empty variable would win and put the data under a relative
// path.
std::optional<std::filesystem::path> non_empty(const EnvLookup& env, const char* name) {
  auto v = env(name);
  if (!v || v->empty()) return std::nullopt;
  return std::filesystem::path(*v);
}

std::filesystem::path local_app_data(const EnvLookup& env) {
  if (auto p = non_empty(env, "LOCALAPPDATA")) return *p;
#ifdef _WIN32
  if (auto p = non_empty(env, "USERPROFILE")) return *p / "AppData" / "Local";
#else
  if (auto p = non_empty(env, "XDG_DATA_HOME")) return *p;
  if (auto p = non_empty(env, "HOME")) return *p / ".local" / "share";
#endif
  return std::filesystem::path(".");
}

}  // namespace

std::filesystem::path resolve_data_dir(const EnvLookup& env) { return local_app_data(env) / "ORLEM" / "talvo"; }

std::filesystem::path resolve_data_dir() { return resolve_data_dir(process_env()); }

Result<void> create_data_dir(const std::filesystem::path& data_dir) {
  return create_folders(data_dir, FileAccess::OwnerOnly);
}

}  // namespace talvo
