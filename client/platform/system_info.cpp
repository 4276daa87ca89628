/*
 * Gathers machine facts from two /proc texts and uname. The parsers take the text as an argument
 * and share one line scanner, so they work on any text of that shape; a source that can't be read
 * leaves its fact unset or zero.
 */
#include "client/platform/system_info.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

#include <sys/utsname.h>

namespace talvo {

namespace {

// A file that fails to open gives an empty string, which the parsers treat as a missing field.
std::string read_text(const char* path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "key<blanks>: value" lines.
std::optional<std::string_view> field_value(std::string_view text, std::string_view key) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Splits at the first colon, so later colons stay in the value; the first matching line wins.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (trim_ascii(line.substr(0, colon)) == key) return trim_ascii(line.substr(colon + 1));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> cpu_brand_from_cpuinfo(std::string_view cpuinfo) {
  std::optional<std::string_view> v = field_value(cpuinfo, "model name");
  if (!v) return std::nullopt;
  return std::string(*v);
}

u64 total_memory_from_meminfo(std::string_view meminfo) {
  std::optional<std::string_view> v = field_value(meminfo, "MemTotal");
  if (!v) return 0;
  u64 kib = 0;
  // Parsing stops at the blank before the unit: "16384 kB" gives 16384, returned as 16777216
  // bytes.
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), kib);
  if (ec != std::errc()) return 0;
  return kib * 1024;
}

SystemInfo read_system_info() {
  SystemInfo info;
  info.cpu_brand = cpu_brand_from_cpuinfo(read_text("/proc/cpuinfo"));
  info.total_memory_bytes = total_memory_from_meminfo(read_text("/proc/meminfo"));
  info.os_name = "Linux";
  utsname u{};
  if (uname(&u) == 0) info.os_version = std::string(u.release);
  return info;
}

}  // namespace talvo
