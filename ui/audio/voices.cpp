// Synthesis recipes of the voice kinds.
#include "ui/audio/engine_state.hpp"

namespace talvo {

f32 voice_recipe(Voice&, f32, f32, f32, f32) { return 0.0f; }

}  // namespace talvo
