#pragma once
// How often the arena portal asks for the build manifest by itself while it
// is open. At once while nothing has failed; after a fault (the build not
// published, the relay out of reach) only once a pause has passed, each
// pause twice the last up to a ceiling, so a relay with nothing to give is
// not asked every frame. The pause runs from the first check that sees the
// fault, so a fault that took long to come is still followed by a full one.
// The pauses belong to one opening of the prompt: its first fetch is the
// user's own and starts at once, whatever ended the last one.
#include <optional>

#include "base/types.hpp"

namespace talvo {

inline constexpr f64 kManifestRetryFirstPause = 5.0;  // seconds
inline constexpr f64 kManifestRetryMaxPause = 60.0;

struct ManifestRetry {
  bool asked = false;                    // this opening has started a fetch
  std::optional<f64> fault_seen_at;      // monotonic seconds; the last fault not yet retried
  f64 pause = kManifestRetryFirstPause;  // owed after that fault
};

// Whether an attempt may start at `now` (monotonic seconds); `faulted` says
// the last one ended in a fault. Without a fault the pauses start over;
// before this opening's first fetch none is owed.
bool manifest_retry_due(ManifestRetry& retry, bool faulted, f64 now);

// An attempt started: a fault it follows doubles the next pause.
void note_manifest_attempt(ManifestRetry& retry);

}  // namespace talvo
