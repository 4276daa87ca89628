#pragma once
// Environment variables, read afresh at every call.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace talvo {

// The raw value (any bytes), or nullopt when the variable is not set.
std::optional<std::string> env_var_os(const char* name);

// The value when it is set and valid UTF-8.
std::optional<std::string> env_var(const char* name);

// A lookup of raw values, so rules over the environment can be tested with a
// table instead of the process environment.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup process_env();

}  // namespace talvo
