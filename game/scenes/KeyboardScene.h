#pragma once
// The look of play by keys, for any scene: the focus ring over every canvas, and key labels.
#include <string>

#include "engine/core/Transform.h"
#include "game/input/KeyboardPlay.h"
#include "game/ui/KeyboardFocus.h"

namespace Grainfall {

// The ring and the key handler of the scene being built (the game scene wires the handler to its
// board and tray; elsewhere it moves the focus only).
KeyboardPlay* BuildKeyboardFocus();
// A small key label ("F1") on the top-left corner of `parent`, shown while the keyboard is in use.
UI::KeyHint* AddKeyHint(engine::Transform* parent, const std::string& label, float size);

} // namespace Grainfall
