#pragma once
// Why a self-update stopped. Trust: the manifest or the download is not what
// was signed (the envelope, the signature, the platform, the version, the
// download's size or hash), and the fault stands. Circumstance: the network,
// the disk, permissions or time; the running build stays and the client goes
// on without the update, so the deck is never locked out of the game.
#include <expected>
#include <filesystem>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.hpp"
#include "base/types.hpp"
#include "client/runtime/runtime.hpp"
#include "core/manifest.hpp"

namespace talvo {

enum class UpdateFaultKind : u8 { Circumstance, Trust };

struct UpdateFault {
  UpdateFaultKind kind = UpdateFaultKind::Circumstance;
  Error error;
};

template <class T>
using UpdateResult = std::expected<T, UpdateFault>;

// stage_release_binary, telling the failed step: the proof (Trust) or the
// staging write or the blocking job itself (Circumstance).
boost::asio::awaitable<UpdateResult<void>> stage_release_binary_checked(Runtime& runtime, std::vector<u8> compressed,
                                                                        const LauncherReleaseManifest& manifest,
                                                                        std::filesystem::path staging_path);

}  // namespace talvo
