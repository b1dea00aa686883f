// The main menu and the in-game leave button.
#include <string>

#include "game/core/GameManager.h"
#include "game/scenes/GameSceneParts.h"
#include "game/scenes/SceneKit.h"
#include "game/ui/Faders.h"

namespace Grainfall {

using engine::GameObject;
using engine::Vector2;
using namespace SceneKit;

namespace {
void StartInMode(GameMode mode) {
    GameManager* controller = GameManager::instance;
    if (!controller) return;
    controller->SetGameMode(static_cast<int>(mode));
    controller->StartGame();
}
} // namespace

void BuildMenus(GameSceneParts& parts) {
    engine::Transform* menus = parts.menus->transform();
    GameObject* menuBackground = engine::ui::CreateObject("Background", menus);
    engine::ui::RectOf(menuBackground)->Stretch();
    menuBackground->AddComponent<engine::Image>()->color = kPanelColor;
    GameObject* title = Box(menus, "Title", Vector2(0.5f, 0.5f), Vector2(0, 560), Vector2(900, 200));
    Label(title->transform(), "Text", "Grainfall", 120)->color = kTitleColor;
    const struct {
        const char* name;
        GameMode mode;
        float y;
    } modes[] = {{"Standard", GameMode::Standard, 180}, {"Timed", GameMode::Timed, -20}, {"Relaxing", GameMode::Relaxing, -220}};
    for (const auto& m : modes) {
        const GameMode mode = m.mode;
        MakeButton(menus, std::string(m.name) + " Button", m.name, Vector2(0.5f, 0.5f), Vector2(0, m.y),
                   Vector2(640, 150), [mode] { StartInMode(mode); });
    }
    MakeButton(parts.hud->transform(), "Menu Button", "Menu", Vector2(0, 1), Vector2(40, -60), Vector2(260, 120), [] {
        if (GameManager::instance) GameManager::instance->BackToMenu();
    });
}

} // namespace Grainfall
