// Finds the translation key of design-time texts: for each text, the key whose English text is
// most like it (above 0.8 similarity), so a new caption can be wired to an existing entry.
//
//   grainfall_assign_keys [--translations FILE] [--codes FILE] TEXTS    one text a line ("-": stdin)
//   grainfall_assign_keys [--translations FILE] [--codes FILE] --scene  every text of the game scene
//
// Prints one line a text: the key found (or "-"), a tab, the text (line breaks written as \n). With
// --scene a middle column gives the key the text is wired to now ("-" for none), so a text that is
// wired to nothing, or to a key other than the one its words suggest, stands out.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/ui/Text.h"
#include "game/content/ContentFiles.h"
#include "game/localization/TextTranslation.h"
#include "game/localization/TranslationTable.h"
#include "game/scenes/GameScene.h"

using namespace Grainfall;

namespace {

int Usage() {
    std::cerr << "usage: grainfall_assign_keys [--translations FILE] [--codes FILE] (TEXTS | - | --scene)\n";
    return 2;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c != '\r')
            out += c;
    }
    return out;
}

std::string OrDash(const std::string& key) { return key.empty() ? "-" : key; }

struct SceneText {
    std::string text;
    std::string key;
};

// The texts as the scene builders typed them: the scene is built inside a construction scope, so
// nothing has translated itself yet when they are read.
bool CollectSceneTexts(std::vector<SceneText>& out) {
    std::string error;
    if (!LoadGameContent(error)) {
        std::cerr << "cannot read the game content: " << error << "\n";
        return false;
    }
    engine::HeadlessPlatform platform(0.1);
    engine::Application app(platform);
    engine::SceneManager::AddToBuild("Game", BuildGameScene);
    {
        engine::ConstructionScope scope;
        engine::SceneManager::LoadSceneNow(0);
        for (engine::Text* text : engine::FindObjectsOfType<engine::Text>(true)) {
            if (text->text.empty()) continue;
            const TextTranslation* translation = text->gameObject()->GetComponent<TextTranslation>();
            out.push_back({text->text, translation ? translation->id : ""});
        }
    }
    engine::SceneManager::Reset();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    engine::Log::SetConsoleLevel(engine::LogLevel::Error);
    std::string translationsPath = ContentFiles::Find("translations/translations.tsv").string();
    std::string codesPath = ContentFiles::Find("translations/language-codes.tsv").string();
    std::string texts;
    bool scene = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--translations" || a == "--codes") && i + 1 < argc) {
            (a == "--translations" ? translationsPath : codesPath) = argv[++i];
        } else if (a == "--scene") {
            scene = true;
        } else if (texts.empty() && (a == "-" || a.rfind("--", 0) != 0)) {
            texts = a;
        } else {
            return Usage();
        }
    }
    if (scene == !texts.empty()) return Usage();

    TranslationScriptableFile table;
    if (!table.LoadFiles(translationsPath, codesPath)) {
        std::cerr << "cannot read the translations file '" << translationsPath << "'\n";
        return 1;
    }
    if (!table.Find("en")) {
        std::cerr << "the table has no language \"en\" to compare with\n";
        return 1;
    }

    if (scene) {
        std::vector<SceneText> found;
        if (!CollectSceneTexts(found)) return 1;
        for (const SceneText& t : found)
            std::cout << OrDash(AssignKeyFor(table, t.text)) << '\t' << OrDash(t.key) << '\t' << Escaped(t.text) << '\n';
        return 0;
    }

    std::ifstream file;
    if (texts != "-") {
        file.open(texts);
        if (!file) {
            std::cerr << "cannot read '" << texts << "'\n";
            return 1;
        }
    }
    std::istream& in = texts == "-" ? std::cin : file;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (TrimText(line).empty()) continue;
        std::cout << OrDash(AssignKeyFor(table, line)) << '\t' << Escaped(line) << '\n';
    }
    return 0;
}
