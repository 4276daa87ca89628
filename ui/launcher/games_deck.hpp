#pragma once
// The LIBRARY screen: the games rail on the left, the deck bar on top (the
// 28-segment progress bar, the status text and the one action button) and
// the patcher panel below. Drawn from ClientApp each frame; what the
// operator asks for comes back as a DeckEffect and is carried out by
// apply_deck_effect in one place.
#include <vector>

#include "ui/launcher/deck_model.hpp"
#include "ui/shell/client_app.hpp"

namespace talvo {

// Draws the three panels below the top bar and carries out what was asked.
void draw_games_deck_screen(ClientApp& app, FrameIo& io);

// The spawners and flags behind a deck button.
void apply_deck_effect(ClientApp& app, FrameIo& io, DeckEffect effect);

// The deck's action button: 13-point text and a 1.5-point outline in
// `colour`, black fill, square, at least 230 by 36.
bool deck_button(const UiFonts& fonts, std::string_view text, Rgba colour);
// The same shape, disabled: never reacts; a 1-point outline.
void deck_button_disabled(const UiFonts& fonts, std::string_view text, Rgba text_colour, Rgba outline);

// A texture (or, headless, nothing) in a width-by-height rectangle with a
// 1-point outline.
void paint_framed_icon(ImTextureID texture, f32 width, f32 height, Rgba outline);

}  // namespace talvo
