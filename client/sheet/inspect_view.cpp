/*
 * Picks what the inspect window shows. A relay result wins; without one, the target alias is
 * looked up among the built-in profiles, and a pointer to a ready-made view is handed out.
 */
#include "client/sheet/inspect_view.hpp"

#include "base/ascii.hpp"

namespace talvo {

namespace {

InspectView view_of(const SandboxProfile& p) {
  InspectView v;
  v.alias = std::string(p.alias);
  v.level_text = std::string(p.headline);
  v.bio = std::string(p.bio_first) + "\n" + std::string(p.bio_second);
  for (const SandboxWornItem& w : p.worn)
    v.worn.push_back({static_cast<u64>(w.slot), std::string(w.short_code), std::string(w.item_name), std::string(w.lore)});
  return v;
}

// Built once: the window asks every frame.
const std::array<InspectView, SANDBOX_PROFILES.size()>& sandbox_views() {
  // The lambda runs on the first call only. Views keep the order of SANDBOX_PROFILES, which the
  // index in shown_inspect_view relies on.
  static const std::array<InspectView, SANDBOX_PROFILES.size()> views = [] {
    std::array<InspectView, SANDBOX_PROFILES.size()> out;
    for (std::size_t i = 0; i < SANDBOX_PROFILES.size(); ++i) out[i] = view_of(SANDBOX_PROFILES[i]);
    return out;
  }();
  return views;
}

}  // namespace

const SandboxProfile* find_sandbox_profile(std::string_view alias) {
  for (const SandboxProfile& p : SANDBOX_PROFILES)
    if (ascii_ieq(p.alias, alias)) return &p;
  return nullptr;
}

const InspectView* shown_inspect_view(const std::optional<InspectView>& relay_result,
                                      const std::optional<std::string>& target_alias) {
  if (relay_result) return &*relay_result;
  if (!target_alias) return nullptr;
  const SandboxProfile* p = find_sandbox_profile(*target_alias);
  if (!p) return nullptr;
  // The profile pointer lies inside SANDBOX_PROFILES, so its distance from the start is the view's
  // index: dune_scout gives 1.
  return &sandbox_views()[static_cast<std::size_t>(p - SANDBOX_PROFILES.data())];
}

}  // namespace talvo
