#include "client/launcher/manifest_retry.hpp"

#include <algorithm>

namespace talvo {

bool manifest_retry_due(ManifestRetry& retry, bool faulted, f64 now) {
  if (!faulted) {
    retry = ManifestRetry{.asked = retry.asked};
    return true;
  }
  if (!retry.asked) return true;
  // A clock seen running backwards restarts the pause rather than holding it forever.
  if (!retry.fault_seen_at || now < *retry.fault_seen_at) retry.fault_seen_at = now;
  return now - *retry.fault_seen_at >= retry.pause;
}

void note_manifest_attempt(ManifestRetry& retry) {
  retry.asked = true;
  if (!retry.fault_seen_at) return;
  retry.fault_seen_at.reset();
  retry.pause = std::min(retry.pause * 2.0, kManifestRetryMaxPause);
}

}  // namespace talvo
