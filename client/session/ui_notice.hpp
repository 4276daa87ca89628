#pragma once
// What a client operation asks of the frontend's own state. The client
// changes ClientState itself and hands these back; the frontend applies each
// list in one place, in order.
#include <string>
#include <variant>
#include <vector>

namespace talvo {

// Open the account panel on the recovery key in `account.issued_key`, with
// its reveal and confirmation state fresh.
struct OpenKeyNotice {};
// Empty the six secret entry texts of the account panel (passwords and the
// recovery key), overwriting their bytes.
struct ClearSecretEntries {};
struct CloseAccountPanel {};
// Bring the window back: this frame and the next two.
struct RecallWindow {};
// The settings page shows the ZVID masked again.
struct HideZvid {};
struct OpenPatcherLog {};
// The bio editor takes this text (a signed-in identity's stored bio).
struct LoadBioDraft {
  std::string bio;
};
// Another operator or none: the character screen's forms, entries and
// selection go back to empty.
struct ResetCharacterScreen {};
// A created character: select it, close the creation form, empty its field.
struct SelectCreatedCharacter {
  std::string alias;
};
// The deletion went through: close the confirmation and empty its field.
struct CloseDeleteConfirm {};
// The list changed: a selection past its end goes back to the first slot.
struct CharacterSlotsChanged {};
// With no character left, the creation form opens.
struct OfferCharacterCreation {};

using UiNotice = std::variant<OpenKeyNotice, ClearSecretEntries, CloseAccountPanel, RecallWindow, HideZvid,
                              OpenPatcherLog, LoadBioDraft, ResetCharacterScreen, SelectCreatedCharacter,
                              CloseDeleteConfirm, CharacterSlotsChanged, OfferCharacterCreation>;
using UiNotices = std::vector<UiNotice>;

}  // namespace talvo
