#pragma once
// The client's version, from the project version in CMake (TALVO_VERSION_TEXT
// comes with the talvo_version target): every text that names it builds on
// these.
#include <string_view>

namespace talvo {

inline constexpr std::string_view kClientVersion = TALVO_VERSION_TEXT;
// "ORLEM // TALVO v0.2.25": the window title and the first start-up line.
inline constexpr const char* kWindowTitle = "ORLEM // TALVO v" TALVO_VERSION_TEXT;

}  // namespace talvo
