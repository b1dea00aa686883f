/*
 * Checks the tutorial stages, the translations and the sound list in that order and stops at the
 * first failure, leaving its reason in error.
 */
#include "game/content/ContentCheck.h"

#include <vector>

#include "engine/log/Log.h"
#include "game/audio/SoundList.h"
#include "game/content/ContentFiles.h"
#include "game/core/GameStateFrame.h"
#include "game/core/TutorialStage.h"
#include "game/localization/TranslationTable.h"

namespace Grainfall {

namespace {
// Callers may build the message from error itself: the concatenation makes a new string before
// error is assigned.
bool Fail(const std::string& what, std::string& error) {
    error = what;
    engine::Log::Error(what);
    return false;
}
} // namespace

bool CheckContent(std::string& error) {
    // Loaded only to prove that they can be read; the result is dropped on return.
    std::vector<TutorialStageContent> stages;
    if (!TutorialContentLoader::Load(TutorialContentLoader::DefaultPath(), GameStateFrame::BoardWidth, stages, &error))
        return false;

    if (!CheckShippedTranslations(error)) return Fail("Translations: " + error, error);

    const std::string sounds = SoundListLoader::DefaultPath();
    std::string text;
    if (sounds.empty()) return Fail("Sounds: no content/sounds/" + std::string(SoundListLoader::FileName) + " was found", error);
    if (!ContentFiles::ReadText(sounds, text)) return Fail("Sounds: " + sounds + ": cannot read the file", error);
    if (!SoundListLoader::Check(text, sounds, &error)) return Fail("Sounds: " + error, error);
    return true;
}

} // namespace Grainfall
