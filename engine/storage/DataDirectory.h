#pragma once
#include <string>

namespace engine {

// Where the game keeps what outlives a run: $GRAINFALL_DATA_DIR when set, else
// $XDG_DATA_HOME/grainfall, else $HOME/.local/share/grainfall. Empty when none of them is known.
std::string DefaultDataDirectory();

} // namespace engine
