#include "game/scenes/GameScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/ObservableState.h"
#include "engine/input/Gyroscope.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UI.h"
#include "game/board/BoardPrefabs.h"
#include "game/board/GridCells.h"
#include "game/board/Piece.h"
#include "game/board/PiecePreviewContainer.h"
#include "game/audio/Haptics.h"
#include "game/audio/SFX.h"
#include "game/audio/SoundList.h"
#include "game/core/BackToMenuWarning.h"
#include "game/core/GameManager.h"
#include "game/core/ScoreManager.h"
#include "game/core/GameStats.h"
#include "game/input/DragHandler.h"
#include "game/input/InputManager.h"
#include "game/ui/CanvasGroupTransition.h"
#include "game/themes/ThemeContent.h"
#include "game/themes/ThemeChangers.h"
#include "game/themes/ThemeManager.h"
#include "game/ui/CameraFitting.h"
#include "game/ui/Faders.h"
#include "game/ui/QuitQuestion.h"
#include "game/scenes/GameSceneParts.h"
#include "game/scenes/SceneKit.h"

namespace Grainfall {

using namespace SceneKit;

namespace {

PieceContent& Content() {
    static PieceContent content;
    return content;
}
bool& ContentLoaded() {
    static bool loaded = false;
    return loaded;
}

// Window pixels from the top left, as input scripts take them.
nlohmann::json ScriptPixel(const engine::Camera& camera, const Vector3& world) {
    const Vector3 screen = camera.WorldToScreenPoint(world);
    return {screen.x, static_cast<float>(engine::Screen::height()) - screen.y};
}

// Where scripts can aim: "boardSlotPixels" holds the centre of slot (x, y) at x + y * width,
// "traySlotPixels" each tray slot's anchor and "trayPiecePixels" each tray piece's origin (null
// for an empty slot).
void AddAimPoints(nlohmann::json& j) {
    const GameManager* controller = GameManager::instance;
    const engine::Camera* camera = engine::Camera::main();
    if (!controller || !camera) return;
    nlohmann::json slots = nlohmann::json::array();
    if (const GridCells* board = controller->grid.Get())
        for (int i = 0; i < board->gridSize.x * board->gridSize.y; ++i) {
            const engine::Vector2Int at = board->IndexToPosition(i);
            slots.push_back(ScriptPixel(*camera, board->GetCellPosition(at.x, at.y)));
        }
    j["boardSlotPixels"] = slots;
    nlohmann::json anchors = nlohmann::json::array();
    nlohmann::json pieces = nlohmann::json::array();
    if (const PiecePreviewContainer* tray = controller->previewContainer.Get())
        for (int i = 0; i < tray->maxPieces(); ++i) {
            const Transform* anchor = tray->positionParents[static_cast<size_t>(i)].Get();
            anchors.push_back(anchor ? ScriptPixel(*camera, anchor->position()) : nlohmann::json());
            const Piece* piece = i < static_cast<int>(tray->pieces.size()) ? tray->pieces[static_cast<size_t>(i)].Get() : nullptr;
            pieces.push_back(piece ? ScriptPixel(*camera, piece->transform()->position()) : nlohmann::json());
        }
    j["traySlotPixels"] = anchors;
    j["trayPiecePixels"] = pieces;
}

// Sounds and haptics played so far, as scripts check that a control answered.
nlohmann::json FeedbackSnapshot() {
    nlohmann::json sounds = nlohmann::json::object();
    if (const SFX* player = SFX::instance.Get())
        for (const auto& [name, count] : player->PlayedCounts()) sounds[name] = count;
    nlohmann::json haptics = nlohmann::json::object();
    for (int kind = 0; kind <= static_cast<int>(engine::HapticType::HeavyImpact); ++kind) {
        const auto type = static_cast<engine::HapticType>(kind);
        if (const int n = Haptics::PlayedCount(type)) haptics[engine::HapticName(type)] = n;
    }
    return {{"sounds", sounds}, {"haptics", haptics}};
}

// The phone's back key where no open panel takes it: a game asks whether to leave it, the menus
// whether to quit. Over everything else (the end screens, a question fading in) it does nothing.
void BuildBackKey(engine::Canvas* canvas, CanvasGroupTransition* screens) {
    QuitQuestion* quit = BuildQuitQuestion(canvas);
    engine::Ref<QuitQuestion> quitRef = quit;
    engine::Ref<CanvasGroupTransition> screensRef = screens;
    engine::Ref<BackToMenuWarning> warningRef = engine::FindObjectOfType<BackToMenuWarning>(true);
    OnUnansweredBackKey([quitRef, screensRef, warningRef] {
        BackToMenuWarning* warning = warningRef.Get();
        QuitQuestion* question = quitRef.Get();
        const CanvasGroupTransition* switcher = screensRef.Get();
        if (!switcher || (warning && warning->IsShown()) || (question && question->IsShown())) return;
        // The end-of-tutorial panel's Play button answers the key itself once it is shown.
        if (const GameManager* gm = GameManager::instance)
            if (const CanvasGroupTransition* end = gm->tutorialEndScreenGroupTransition.Get(); end && end->Target()) return;
        const engine::CanvasGroup* shown = switcher->Target();
        const std::string name = shown ? shown->gameObject()->name : std::string();
        if (name == "In Game" && warning) warning->Call();
        else if (name == "Menus" && question) question->Show();
    });
    engine::ObservableState::Register("quit", [quitRef]() -> nlohmann::json {
        const QuitQuestion* q = quitRef.Get();
        if (!q) return nullptr;
        return {{"shown", q->IsShown()},
                {"confirmPixel", ShownCentre(q->buttonConfirm.Get())},
                {"cancelPixel", ShownCentre(q->buttonCancel.Get())}};
    });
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

namespace {
bool g_debugKeys = false;
} // namespace

void EnableDebugKeys(bool enabled) { g_debugKeys = enabled; }
bool DebugKeysEnabled() { return g_debugKeys; }

namespace {

// The scene's vertical extent in world units: room above the board for the score, the tray below.
constexpr float kBoardSize = BoardCellSize * BoardCells;
constexpr float kViewTop = BoardCenterY + kBoardSize / 2 + 1.5f;
constexpr float kViewBottom = TrayY - 0.3f;

// Camera and light stay on in the menus; the board world is switched on with a game.
void BuildCameraAndLight(GameSceneParts& parts) {
    engine::Camera* camera = MainCamera();
    GameObject* cameraObject = camera->gameObject();
    // Board, tray and room above the board for the score, with a margin at the sides for the widest
    // board frame of the themes: kept whole and centred on any screen shape, refitted every frame.
    GameObject* frameObject = engine::ui::CreateObject("Camera Target");
    engine::RectTransform* frame = engine::ui::RectOf(frameObject);
    frame->SetAnchors(Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f));
    frame->sizeDelta(Vector2(kBoardSize + 0.84f, kViewTop - kViewBottom));
    frame->position(Vector3(0, (kViewTop + kViewBottom) / 2, 0));
    auto* bounds = cameraObject->AddComponent<UI::CameraBounds>();
    bounds->cam = camera;
    bounds->target = frame;
    bounds->distance = 9;
    bounds->Fit();
    // Markers on the screen's left and right edges, at mid-height.
    auto* anchors = cameraObject->AddComponent<UI::CameraAnchors>();
    anchors->left = GameObject::Create("Left Anchor");
    anchors->right = GameObject::Create("Right Anchor");

    GameObject* lightObject = GameObject::Create("Directional Light");
    lightObject->transform()->rotation(engine::Quaternion::Euler(40, -25, 0));
    lightObject->AddComponent<engine::Light>()->intensity = 1.0f;
    lightObject->AddComponent<Themes::EnvironmentThemeChanger>()->intensity = 0.24f;
    // The light swings a little as the phone turns, so the blocks' highlights move (no gyroscope:
    // it stays put).
    auto* tilt = lightObject->AddComponent<RotateByGyroscope>();
    tilt->rotateVector = Vector3(6, 0, 0);
    tilt->speed = 0.5f;
    // Behind everything the interface's background colour of the theme.
    engine::Ref<engine::Camera> cameraRef = camera;
    cameraObject->AddComponent<Themes::ThemeChangerAction>()->apply = [cameraRef](const Themes::ThemePreset& theme) {
        if (cameraRef) cameraRef->backgroundColor = theme.palette.uiBackground;
    };
    parts.camera = camera;
}

// The board world: the board with the theme's backdrop behind its blocks, and the tray below it.
void BuildBoardAndTray(GameSceneParts& parts) {
    GameObject* world = GameObject::Create("Game World");

    GameObject* boardObject = GameObject::Create("Board", world->transform());
    boardObject->transform()->position(Vector3(0, BoardCenterY, 0));
    auto* grid = boardObject->AddComponent<GridCells>();
    grid->gridSize = engine::Vector2Int(BoardCells, BoardCells);
    grid->cellsSize = BoardCellSize;
    grid->debugLines = false;
    // Behind the blocks (the camera looks down +Z): the active theme's board object.
    GameObject* backdrop = GameObject::Create("Board Spawner", boardObject->transform());
    backdrop->AddComponent<Themes::ThemeBasedSpawner>();

    GameObject* trayObject = GameObject::Create("Tray", world->transform());
    trayObject->transform()->position(Vector3(0, TrayY, 0));
    auto* tray = trayObject->AddComponent<PiecePreviewContainer>();
    tray->distanceBetween = kBoardSize / 3;
    tray->pieceScale = 0.25f;
    tray->selectionRadius = 0.7f;
    tray->CreateSlots(3);

    parts.world = world;
    parts.board = boardObject;
    parts.grid = grid;
    parts.tray = tray;
}

// Interface: the screen switcher over "Menus" and "In Game", and the controller beside it.
void BuildScreens(GameSceneParts& parts) {
    engine::Canvas* canvas = engine::ui::CreateCanvas("Interface");
    if (auto* scaler = canvas->gameObject()->GetComponent<engine::CanvasScaler>())
        scaler->screenMatchMode = engine::CanvasScaler::ScreenMatchMode::Expand;
    GameObject* screensObject = engine::ui::CreateObject("Screens", canvas->transform());
    engine::ui::RectOf(screensObject)->Stretch();
    // The switcher collects its screens once every builder has added its own; the controller wakes
    // when the whole scene is built, so the builders can wire to it first.
    auto* switcher = screensObject->AddComponent<CanvasGroupTransition>();
    GameObject* controllerObject = GameObject::Create("Game Manager");
    parts.controller = controllerObject->AddComponent<GameManager>();

    parts.canvas = canvas;
    parts.screens = screensObject->transform();
    parts.switcher = switcher;
    parts.menus = Screen(screensObject->transform(), "Menus");
    parts.inGame = Screen(screensObject->transform(), "In Game");
}

// The floating points over the board: popped in, then faded out.
engine::Animator* PopUpAnimation(engine::Text* popUpText) {
    auto* popUpAnimator = popUpText->gameObject()->AddComponent<engine::Animator>();
    engine::Ref<engine::Text> popUpRef = popUpText;
    popUpAnimator->OnTrigger("Pop", [popUpRef] {
        if (!popUpRef) return;
        popUpRef->color.a = 1;
        engine::Tweens::To([popUpRef] { return popUpRef ? popUpRef->color.a : 0.0f; },
                           [popUpRef](float a) {
                               if (popUpRef) popUpRef->color.a = a;
                           },
                           0.0f, 0.6f)
            .SetDelay(0.9f)
            .SetTarget(popUpRef.Get());
    });
    return popUpAnimator;
}

// The in-game HUD: the score (or the Relaxing mode's icon), the points won, and their keeper.
void BuildHud(GameSceneParts& parts) {
    GameObject* hudObject = engine::ui::CreateObject("HUD", parts.inGame->transform());
    engine::ui::RectOf(hudObject)->Stretch();
    auto* hudGroup = hudObject->AddComponent<engine::CanvasGroup>();
    hudGroup->alpha = 0;
    auto* hudFader = hudObject->AddComponent<UI::CanvasGroupFader>();
    hudFader->group = hudGroup;
    GameObject* scoreBox = Box(hudObject->transform(), "Score", Vector2(0.5f, 1), Vector2(0, -90), Vector2(800, 160));
    engine::Text* scoreText = Label(scoreBox->transform(), "Text", "0", 96);
    scoreText->color = Palette::kTitle;
    // The Relaxing mode shows a calm icon where the score would be.
    GameObject* relaxIcon = engine::ui::CreateObject("Relaxing Icon", scoreBox->transform());
    engine::RectTransform* iconRect = engine::ui::RectOf(relaxIcon);
    iconRect->anchorMin(Vector2(0.5f, 0.5f));
    iconRect->anchorMax(Vector2(0.5f, 0.5f));
    iconRect->sizeDelta(Vector2(110, 110));
    auto* iconImage = relaxIcon->AddComponent<engine::Image>();
    iconImage->sprite = engine::Sprites::Icon(engine::IconKind::Star);
    iconImage->color = Palette::kTitle;
    relaxIcon->SetActive(false);
    GameObject* popUpBox = Box(hudObject->transform(), "Points", Vector2(0.5f, 1), Vector2(0, -330), Vector2(900, 140));
    engine::Text* popUpText = Label(popUpBox->transform(), "Text", "", 72);
    popUpText->bold = true;
    popUpText->color = Palette::WithAlpha(Palette::kHighlight, 0);
    engine::Animator* popUpAnimator = PopUpAnimation(popUpText);
    // The score and its icon in the theme's text colour, readable on its background.
    engine::Ref<engine::Text> scoreRef = scoreText;
    engine::Ref<engine::Image> iconRef = iconImage;
    scoreBox->AddComponent<Themes::ThemeChangerAction>()->apply = [scoreRef, iconRef](const Themes::ThemePreset& theme) {
        if (scoreRef) scoreRef->color = theme.palette.uiText;
        if (iconRef) iconRef->color = theme.palette.uiText;
    };
    auto* keeper = hudObject->AddComponent<ScoreManager>();
    keeper->text = scoreText;
    keeper->textAnim = scoreText->gameObject()->AddComponent<engine::Animator>();
    keeper->icon = iconImage;
    keeper->popUpText = popUpText;
    keeper->popUpTextAnimator = popUpAnimator;
    keeper->lineTime = ScoreManager::DESIGN_LINE_TIME;
    keeper->squareTime = ScoreManager::DESIGN_SQUARE_TIME;
    keeper->comboTime = ScoreManager::DESIGN_COMBO_TIME;

    parts.hud = hudObject;
    parts.hudFader = hudFader;
    parts.keeper = keeper;
}

// The controller's view of the scene and the piece sets it deals from.
void WireController(const GameSceneParts& parts) {
    GameManager* controller = parts.controller;
    controller->mainCanvasGroup = parts.switcher;
    controller->inGameUI = parts.hudFader;
    controller->gameWorldUI = parts.world;
    controller->grid = parts.grid;
    controller->pieceTemplate = BoardPrefabs::PieceTemplate();
    controller->pieceSchemes = Content().pieceSchemes;
    controller->previewContainer = parts.tray;
    controller->onboardingPieces = Content().onboardingPieces;
    // The dragged piece may sink to the bottom of the view but its origin stays a little above
    // the board.
    controller->pieceHoverYLimit = Vector2(kViewBottom, BoardCenterY + kBoardSize / 2 + 0.5f);
}

// Sounds by name, with the clips our code synthesizes, and the theme every look follows.
void BuildSoundAndThemes() {
    GameObject* sound = GameObject::Create("SFX");
    sound->AddComponent<SFX>()->sfxList = SoundListLoader::Shipped();
    GameObject* themes = GameObject::Create("Theme Manager");
    auto* themeManager = themes->AddComponent<Themes::ThemeManager>();
    themeManager->themeHolder = Themes::ThemeManager::CreateTable(Themes::ThemePresets());
    themeManager->debugCycleKey = DebugKeysEnabled();
}

// The touch router: the invisible board plane the pointer ray is turned into a board point with,
// the drag handle and the input manager.
void BuildInputRouting(GameSceneParts& parts) {
    // The pointer ray meets this invisible plane anywhere in view, at the board's depth.
    GameObject* plane = GameObject::Create("Board Plane", parts.world->transform());
    plane->layer = BoardPlaneLayer;
    plane->transform()->position(Vector3(0, BoardCenterY, 0));
    auto* planeCollider = plane->AddComponent<engine::BoxCollider>();
    planeCollider->size = Vector3(40, 40, 0.01f);
    // Its front face, where the ray meets it, at the board's depth.
    planeCollider->center = Vector3(0, 0, 0.005f);
    planeCollider->isTrigger = true;

    GameObject* handleObject = GameObject::Create("Drag Handle");
    auto* handle = handleObject->AddComponent<DragHandler>();
    GameObject* inputObject = GameObject::Create("Input Manager");
    auto* input = inputObject->AddComponent<InputManager>();
    input->camera = parts.camera;
    input->dragHandler = handle;
    input->PieceMask = 1 << BoardPrefabs::BlockLayer;
    input->screenToWorldHackMask = 1 << BoardPlaneLayer;
    parts.input = input;
}

// The other parts of the scene, each wired to what the steps above made.
void BuildSceneParts(GameSceneParts& parts) {
    BuildTranslation(parts);
    BuildMenus(parts);
    BuildPowerupControls(parts);
    BuildEndScreen(parts);
    BuildTutorial(parts);
    BuildPanelPowerups(parts);
    BuildSettings(parts);
    BuildLeaderboard(parts);
    BuildKeyboardPlay(parts);
    BuildBackKey(parts.canvas, parts.switcher);
    GiveEveryButtonClickFeedback();
    parts.switcher->CollectScreensFromChildren();
}

// What scripts and tests read of the scene: sounds played, the camera's fit, the game.
void RegisterObservers(const GameSceneParts& parts) {
    engine::ObservableState::Register("feedback", FeedbackSnapshot);
    engine::Ref<engine::Camera> fitted = parts.camera;
    engine::ObservableState::Register("camera", [fitted]() -> nlohmann::json {
        const engine::Camera* cam = fitted.Get();
        if (!cam) return nullptr;
        const Vector3 at = cam->transform()->position();
        nlohmann::json j{{"screen", {engine::Screen::width(), engine::Screen::height()}},
                         {"orthographicSize", cam->orthographicSize},
                         {"position", {at.x, at.y, at.z}}};
        if (const UI::CameraAnchors* anchors = UI::CameraAnchors::instance.Get())
            if (anchors->left && anchors->right)
                j["anchorsX"] = {anchors->left->transform()->position().x, anchors->right->transform()->position().x};
        j["gyroscope"] = engine::Gyroscope::enabled();
        return j;
    });
    engine::Ref<ScoreManager> keeperRef = parts.keeper;
    engine::ObservableState::Register("game", [keeperRef]() -> nlohmann::json {
        if (!GameManager::instance) return nullptr;
        nlohmann::json j = GameManager::instance->ObservableSnapshot();
        AddAimPoints(j);
        // What the score display reads, as the player sees it.
        const ScoreManager* shown = keeperRef.Get();
        j["scoreText"] = shown && shown->text ? nlohmann::json(shown->text->text) : nlohmann::json(nullptr);
        if (ScoreManager* k = keeperRef.Get())
            j["countdown"] = {{"text", k->text ? k->text->text : std::string()},
                              {"ticking", k->Ticking()},
                              {"lowTime", k->LowTimeLook()}};
        return j;
    });
}

} // namespace

void BuildGameScene(engine::Scene& /*scene*/) {
    if (!ContentLoaded()) {
        std::string error;
        if (!LoadGameContent(error)) engine::Log::Error("The game scene has no piece sets: " + error);
    }
    engine::EventSystem::Ensure();

    GameSceneParts parts;
    BuildCameraAndLight(parts);
    BuildBoardAndTray(parts);
    BuildScreens(parts);
    BuildHud(parts);
    WireController(parts);
    BuildSoundAndThemes();
    BuildInputRouting(parts);
    BuildSceneParts(parts);
    parts.world->SetActive(false);
    RegisterObservers(parts);
}
} // namespace Grainfall
