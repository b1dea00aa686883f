#include "game/scenes/GameScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/ObservableState.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UI.h"
#include "game/board/BoardPrefabs.h"
#include "game/board/GridCells.h"
#include "game/board/Piece.h"
#include "game/board/PiecePreviewContainer.h"
#include "game/core/GameManager.h"
#include "game/core/GameStats.h"
#include "game/ui/CanvasGroupTransition.h"
#include "game/ui/Faders.h"

namespace Grainfall {

using engine::Color;
using engine::GameObject;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

namespace {

PieceContent& Content() {
    static PieceContent content;
    return content;
}
bool& ContentLoaded() {
    static bool loaded = false;
    return loaded;
}

// Keeps a box of the world in view on any screen shape: the whole width on tall screens, the
// whole height on wide ones.
class CameraFit : public engine::Component {
public:
    engine::Ref<engine::Camera> cam;
    Vector2 center;
    Vector2 halfExtents{1, 1};

    void Fit() {
        engine::Camera* camera = cam.Get();
        if (!camera) return;
        const float aspect = camera->aspect() > 0 ? camera->aspect() : 1.0f;
        camera->orthographicSize = std::max(halfExtents.y, halfExtents.x / aspect);
        Vector3 at = camera->transform()->position();
        camera->transform()->position(Vector3(center.x, center.y, at.z));
    }

protected:
    void Awake() override { Fit(); }
    void LateUpdate() override { Fit(); }
};

// Until the touch router lands: a finger down over a tray piece taps it, which picks it; the game
// controller then drags it and drops it on release.
class PointerPicker : public engine::Component {
public:
    float tapRadius = 0.25f;
    int pieceMask = 1 << BoardPrefabs::BlockLayer;

protected:
    void Start() override { engine::Input::simulateMouseWithTouches = true; }
    void OnEnable() override {
        engine::Input::onFingerDown.Subscribe(this, [this](const engine::Finger& finger) { OnFingerDown(finger); });
    }
    void OnDisable() override { engine::Input::onFingerDown.Unsubscribe(this); }

private:
    void OnFingerDown(const engine::Finger& finger) {
        if (finger.startedOverGui || finger.isOverGui) return;
        if (engine::Input::IsPointerOverInterface(finger.screenPosition)) return;
        const GameState state = GameStats::Instance().gameState;
        if (state == GameState::Onboarding || state == GameState::Paused) return;
        const engine::Camera* camera = engine::Camera::main();
        if (!camera) return;
        const engine::Ray ray = camera->ScreenPointToRay(finger.screenPosition);
        engine::RaycastHit hit;
        if (!engine::Physics::SphereCast(ray.origin, tapRadius, ray.direction, hit, 100, pieceMask)) return;
        if (!hit.collider) return;
        if (Piece* piece = hit.collider->gameObject()->GetComponentInParent<Piece>()) piece->OnTap();
    }
};

// The score, and the time left in a timed game, until the score keeper brings its own display.
class ScoreDisplay : public engine::Component {
public:
    engine::Ref<engine::Text> label;

protected:
    void LateUpdate() override {
        engine::Text* text = label.Get();
        const GameManager* controller = GameManager::instance;
        if (!text || !controller) return;
        const GameStats& stats = GameStats::Instance();
        std::string shown = std::to_string(stats.currentScore);
        if (stats.gameMode == GameMode::Timed) {
            const int left = static_cast<int>(std::ceil(std::max(0.0f, controller->timedModeTime - stats.timedModeCounter)));
            char clock[16];
            std::snprintf(clock, sizeof clock, "  %d:%02d", left / 60, left % 60);
            shown += clock;
        }
        if (stats.gameMode == GameMode::Relaxing) shown = "Relaxing";
        text->text = shown;
    }
};

engine::MeshRenderer* AddMesh(GameObject* go, std::shared_ptr<engine::Mesh> mesh, const Color& color,
                              const char* materialName) {
    go->AddComponent<engine::MeshFilter>()->mesh = std::move(mesh);
    auto* renderer = go->AddComponent<engine::MeshRenderer>();
    renderer->sharedMaterial(engine::Material::Create(materialName, color));
    return renderer;
}

GameObject* Box(Transform* parent, const std::string& name, Vector2 anchor, Vector2 position, Vector2 size) {
    GameObject* go = engine::ui::CreateObject(name, parent);
    engine::RectTransform* rect = engine::ui::RectOf(go);
    rect->SetAnchors(anchor, anchor);
    rect->pivot(anchor);
    rect->anchoredPosition(position);
    rect->sizeDelta(size);
    return go;
}

engine::Text* Label(Transform* parent, const std::string& name, const std::string& text, float fontSize) {
    GameObject* go = engine::ui::CreateObject(name, parent);
    engine::ui::RectOf(go)->Stretch();
    auto* label = go->AddComponent<engine::Text>();
    label->text = text;
    label->fontSize = fontSize;
    label->alignment = engine::TextAnchor::MiddleCenter;
    return label;
}

engine::Button* MakeButton(Transform* parent, const std::string& name, const std::string& caption, Vector2 anchor,
                           Vector2 position, Vector2 size, std::function<void()> onClick) {
    GameObject* go = Box(parent, name, anchor, position, size);
    go->AddComponent<engine::Image>()->color = Color(0.93f, 0.80f, 0.58f, 1);
    auto* button = go->AddComponent<engine::Button>();
    button->onClick.Subscribe(std::move(onClick));
    Label(go->transform(), "Label", caption, 56)->color = Color(0.25f, 0.16f, 0.10f, 1);
    return button;
}

engine::CanvasGroup* Screen(Transform* parent, const std::string& name) {
    GameObject* go = engine::ui::CreateObject(name, parent);
    engine::ui::RectOf(go)->Stretch();
    auto* group = go->AddComponent<engine::CanvasGroup>();
    group->alpha = 0;
    return group;
}

void StartInMode(GameMode mode) {
    GameManager* controller = GameManager::instance;
    if (!controller) return;
    controller->SetGameMode(static_cast<int>(mode));
    controller->StartGame();
}

} // namespace

bool LoadGameContent(std::string& error) { return LoadGameContent(PieceContentLoader::DefaultDirectory(), error); }

bool LoadGameContent(const std::string& directory, std::string& error) {
    if (directory.empty()) {
        error = "no content/pieces folder was found";
        engine::Log::Error("Piece content: " + error);
        return false;
    }
    PieceContent loaded;
    if (!PieceContentLoader::Load(directory, loaded, &error)) return false;
    Content() = std::move(loaded);
    ContentLoaded() = true;
    return true;
}

const PieceContent& GameContent() { return Content(); }

void BuildGameScene(engine::Scene& /*scene*/) {
    if (!ContentLoaded()) {
        std::string error;
        if (!LoadGameContent(error)) engine::Log::Error("The game scene has no piece sets: " + error);
    }
    engine::EventSystem::Ensure();

    const float boardSize = BoardCellSize * BoardCells;

    // Camera and light stay on in the menus; the board world is switched on with a game.
    GameObject* cameraObject = GameObject::Create("Main Camera");
    cameraObject->tag = "MainCamera";
    cameraObject->transform()->position(Vector3(0, 0, -10));
    auto* camera = cameraObject->AddComponent<engine::Camera>();
    camera->orthographic = true;
    camera->backgroundColor = Color(0.16f, 0.12f, 0.10f, 1);
    auto* fit = cameraObject->AddComponent<CameraFit>();
    fit->cam = camera;
    // Board, tray and room above the board for the score, with a small margin at the sides.
    const float top = BoardCenterY + boardSize / 2 + 1.5f;
    const float bottom = TrayY - 0.3f;
    fit->center = Vector2(0, (top + bottom) / 2);
    fit->halfExtents = Vector2(boardSize / 2 + 0.25f, (top - bottom) / 2);

    GameObject* lightObject = GameObject::Create("Directional Light");
    lightObject->transform()->rotation(engine::Quaternion::Euler(40, -25, 0));
    lightObject->AddComponent<engine::Light>()->intensity = 1.0f;

    GameObject* world = GameObject::Create("Game World");

    GameObject* boardObject = GameObject::Create("Board", world->transform());
    boardObject->transform()->position(Vector3(0, BoardCenterY, 0));
    auto* grid = boardObject->AddComponent<GridCells>();
    grid->gridSize = engine::Vector2Int(BoardCells, BoardCells);
    grid->cellsSize = BoardCellSize;
    grid->debugLines = false;
    // Behind the blocks (the camera looks down +Z): a slab and one tile per slot.
    GameObject* backdrop = GameObject::Create("Backdrop", boardObject->transform());
    backdrop->transform()->localPosition(Vector3(0, 0, 0.32f));
    AddMesh(backdrop, engine::Mesh::Slab(Vector3(boardSize + 0.15f, boardSize + 0.15f, 0.1f)), Color(0.36f, 0.24f, 0.15f),
            "Board");
    const auto tileMesh = engine::Mesh::Quad(BoardCellSize * 0.92f, BoardCellSize * 0.92f);
    const auto tileMaterial = engine::Material::Create("Board Tile", Color(0.50f, 0.35f, 0.22f));
    grid->LoopThroughGrid([&](int x, int y, Vector2 center) {
        GameObject* tile = GameObject::Create("Tile " + std::to_string(x) + "," + std::to_string(y), boardObject->transform());
        tile->transform()->position(Vector3(center.x, center.y, 0.26f));
        tile->AddComponent<engine::MeshFilter>()->mesh = tileMesh;
        tile->AddComponent<engine::MeshRenderer>()->sharedMaterial(tileMaterial);
    });

    GameObject* trayObject = GameObject::Create("Tray", world->transform());
    trayObject->transform()->position(Vector3(0, TrayY, 0));
    auto* tray = trayObject->AddComponent<PiecePreviewContainer>();
    tray->distanceBetween = boardSize / 3;
    tray->pieceScale = 0.25f;
    tray->selectionRadius = 0.7f;
    tray->CreateSlots(3);

    // Interface: the screen switcher over "Menus" and "In Game".
    engine::Canvas* canvas = engine::ui::CreateCanvas("Interface");
    GameObject* screensObject = engine::ui::CreateObject("Screens", canvas->transform());
    engine::ui::RectOf(screensObject)->Stretch();

    engine::CanvasGroup* menus = Screen(screensObject->transform(), "Menus");
    GameObject* menuBackground = engine::ui::CreateObject("Background", menus->transform());
    engine::ui::RectOf(menuBackground)->Stretch();
    menuBackground->AddComponent<engine::Image>()->color = Color(0.20f, 0.14f, 0.11f, 0.96f);
    GameObject* title = Box(menus->transform(), "Title", Vector2(0.5f, 0.5f), Vector2(0, 560), Vector2(900, 200));
    Label(title->transform(), "Text", "Grainfall", 120)->color = Color(0.97f, 0.88f, 0.70f, 1);
    const struct {
        const char* name;
        GameMode mode;
        float y;
    } modes[] = {{"Standard", GameMode::Standard, 180}, {"Timed", GameMode::Timed, -20}, {"Relaxing", GameMode::Relaxing, -220}};
    for (const auto& m : modes) {
        const GameMode mode = m.mode;
        MakeButton(menus->transform(), std::string(m.name) + " Button", m.name, Vector2(0.5f, 0.5f), Vector2(0, m.y),
                   Vector2(640, 150), [mode] { StartInMode(mode); });
    }

    engine::CanvasGroup* inGame = Screen(screensObject->transform(), "In Game");
    GameObject* hudObject = engine::ui::CreateObject("HUD", inGame->transform());
    engine::ui::RectOf(hudObject)->Stretch();
    auto* hudGroup = hudObject->AddComponent<engine::CanvasGroup>();
    hudGroup->alpha = 0;
    auto* hudFader = hudObject->AddComponent<UI::CanvasGroupFader>();
    hudFader->group = hudGroup;
    GameObject* scoreBox = Box(hudObject->transform(), "Score", Vector2(0.5f, 1), Vector2(0, -90), Vector2(800, 160));
    engine::Text* scoreText = Label(scoreBox->transform(), "Text", "0", 96);
    scoreText->color = Color(0.97f, 0.88f, 0.70f, 1);
    hudObject->AddComponent<ScoreDisplay>()->label = scoreText;
    MakeButton(hudObject->transform(), "Menu Button", "Menu", Vector2(0, 1), Vector2(40, -60), Vector2(260, 120), [] {
        if (GameManager::instance) GameManager::instance->BackToMenu();
    });

    auto* switcher = screensObject->AddComponent<CanvasGroupTransition>();
    switcher->CollectScreensFromChildren();

    GameObject* controllerObject = GameObject::Create("Game Manager");
    auto* controller = controllerObject->AddComponent<GameManager>();
    controller->mainCanvasGroup = switcher;
    controller->inGameUI = hudFader;
    controller->gameWorldUI = world;
    controller->grid = grid;
    controller->pieceTemplate = BoardPrefabs::PieceTemplate();
    controller->pieceSchemes = Content().pieceSchemes;
    controller->previewContainer = tray;
    controller->onboardingPieces = Content().onboardingPieces;
    controllerObject->AddComponent<PointerPicker>();

    world->SetActive(false);

    engine::ObservableState::Register("game", []() -> nlohmann::json {
        if (!GameManager::instance) return nullptr;
        return GameManager::instance->ObservableSnapshot();
    });
}

} // namespace Grainfall
