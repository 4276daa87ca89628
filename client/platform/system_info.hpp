#pragma once
// Facts about the machine for the client node labels.
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace talvo {

struct SystemInfo {
  std::optional<std::string> cpu_brand;  // first processor's brand text
  u64 total_memory_bytes = 0;
  std::string os_name;                   // "Linux"
  std::optional<std::string> os_version; // kernel release
};

SystemInfo read_system_info();

// The first "model name" of a /proc/cpuinfo text.
std::optional<std::string> cpu_brand_from_cpuinfo(std::string_view cpuinfo);
// MemTotal of a /proc/meminfo text, in bytes; 0 when absent.
u64 total_memory_from_meminfo(std::string_view meminfo);

}  // namespace talvo
