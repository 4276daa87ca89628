#pragma once
// The code-sign receipt of a macos-arm64 install: the length and hash that
// bundle files had after signing changed them, so the install scan accepts
// them instead of healing them back. Nothing happens on other platforms.
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "core/manifest.hpp"

namespace talvo {

inline constexpr std::string_view kCodesignReceiptName = ".talvo_codesign_receipt.json";

// Never fails: a missing, unreadable or malformed receipt reads as none.
std::optional<CodesignReceipt> read_codesign_receipt(const std::filesystem::path& install_root);

// Records the bundle files that differ from the manifest; writes nothing
// when none differ or the manifest has no verified signature.
Result<void> write_codesign_receipt(const std::filesystem::path& install_root, const BuildManifest& manifest);

// After a heal and before every launch. A receipt failure never stops
// either, so its error is dropped.
void prepare_installed_executable(const std::filesystem::path& install_root, const BuildManifest& manifest);

// The receipt's text: two-space indented, keys in byte order.
std::string codesign_receipt_text(const CodesignReceipt& receipt);

}  // namespace talvo
