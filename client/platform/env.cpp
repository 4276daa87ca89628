/*
 * Reads environment variables through std::getenv, copying each value so that later changes to the
 * environment cannot alter a result.
 */
#include "client/platform/env.hpp"

#include <cstdlib>

#include "base/unicode.hpp"

namespace talvo {

std::optional<std::string> env_var_os(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> env_var(const char* name) {
  auto v = env_var_os(name);
  // Invalid UTF-8 reads as not set.
  if (v && !is_valid_utf8(*v)) return std::nullopt;
  return v;
}

EnvLookup process_env() {
  return [](const char* name) { return env_var_os(name); };
}

}  // namespace talvo
