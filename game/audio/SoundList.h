#pragma once
// The shipped sound list: content/sounds/sounds.json names every sound with its playback settings,
//   {"sounds": [{"name": "countdown", "volume": 0.5, "loop": true}, {"name": "pick-piece"}, ...]}
// ("clip" picks a synthesized clip of another name; "volume", "pitch", "loop" and "playOnAwake"
// default to 1, 1, false, false). There are no audio files: each clip is synthesized at start-up
// from its recipe in Sounds*.cpp, off the main thread while the game starts.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "game/audio/SFX.h"

namespace Grainfall {

namespace Sounds {
// The clip of that recipe, freshly synthesized; null when there is no such recipe.
std::shared_ptr<engine::AudioClip> Synthesize(std::string_view clipName);
// The same clip, made on first use.
std::shared_ptr<engine::AudioClip> Deferred(std::string_view clipName);
std::vector<std::string> RecipeNames();
} // namespace Sounds

class SoundListLoader {
public:
    static constexpr const char* FileName = "sounds.json";

    // A bad entry is logged with the file and its position and left out; an entry whose clip has
    // no recipe stays in with an empty clip. False (list untouched) when the file is unreadable.
    static bool Load(const std::string& path, SFXList& out, std::string* error = nullptr);
    static bool Parse(std::string_view text, const std::string& origin, SFXList& out, std::string* error = nullptr);
    // Parse without synthesizing: every clip stays empty.
    static bool ReadEntries(std::string_view text, const std::string& origin, SFXList& out, std::string* error = nullptr);
    // The strict check the app makes at start-up: false, naming the file and the entry, at the first
    // entry that Parse would leave out or leave without a clip. Synthesizes nothing.
    static bool Check(std::string_view text, const std::string& origin, std::string* error = nullptr);

    // $GRAINFALL_CONTENT_DIR/sounds/sounds.json when that is set; else the first
    // content/sounds/sounds.json in the working folder or upward from the executable's folder.
    static std::string DefaultPath();
    // The shipped list, synthesized once per run and shared by every scene's player; an empty
    // list (logged) when the file cannot be read.
    static std::shared_ptr<const SFXList> Shipped();
};

} // namespace Grainfall
