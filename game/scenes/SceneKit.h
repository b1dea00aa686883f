#pragma once
// Small builders for interface and world objects made in code, shared by the scene builders.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UI.h"
#include "game/scenes/Palette.h"

class CanvasGroupTransition;
class PopUpBallon;
class QuitQuestion;

namespace Grainfall::SceneKit {

// The engine's words every scene builder speaks, brought in with `using namespace SceneKit`.
using engine::Color;
using engine::GameObject;
using engine::Ref;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

engine::MeshRenderer* AddMesh(engine::GameObject* go, std::shared_ptr<engine::Mesh> mesh, const engine::Color& color,
                              const char* materialName);
// A rect anchored and pivoted at one point of its parent.
engine::GameObject* Box(engine::Transform* parent, const std::string& name, engine::Vector2 anchor,
                        engine::Vector2 position, engine::Vector2 size);
// A text filling its parent, centred, shrinking to fit it.
engine::Text* Label(engine::Transform* parent, const std::string& name, const std::string& text, float fontSize);
engine::Button* MakeButton(engine::Transform* parent, const std::string& name, const std::string& caption,
                           engine::Vector2 anchor, engine::Vector2 position, engine::Vector2 size,
                           std::function<void()> onClick);
// The same, with a TextTranslation for `key` beside the text (the words given are the English ones
// shown until the table answers); an empty key leaves the text as it is.
engine::Text* TranslatedLabel(engine::Transform* parent, const std::string& name, const std::string& text,
                              float fontSize, const std::string& key);
engine::Button* TranslatedButton(engine::Transform* parent, const std::string& name, const std::string& caption,
                                 const std::string& key, engine::Vector2 anchor, engine::Vector2 position,
                                 engine::Vector2 size, std::function<void()> onClick = nullptr);
// Gives a button made above round corners of `radius` canvas units.
void RoundCorners(engine::Button* button, float radius);
// Restyles a button made above as the quiet way out beside a main one ("No, thanks", "Cancel"):
// an outline in the title colour with no fill, so the main button reads as the one to press.
void MakeSecondary(engine::Button* button);

// The click sound and the light tap of an interface button; adding them twice keeps one of each.
void AddClickFeedback(engine::Button* button);
// The same for every button of the scenes being built (active or not), whoever made it; each
// scene builder calls it once its parts are in place.
void GiveEveryButtonClickFeedback();
inline constexpr const char* kButtonClickSound = "button-click";
// The question "Quit the game?" on its own switcher over everything on `canvas`; its cancel button
// answers the back key.
QuitQuestion* BuildQuitQuestion(engine::Canvas* canvas);
// The back key where no open panel answers it: `onBack` runs (on an object of its own).
void OnUnansweredBackKey(std::function<void()> onBack);

// The scene's orthographic main camera, ten units back, over the interface's background colour.
engine::Camera* MainCamera();

// A stretched screen group, hidden until its switcher shows it.
engine::CanvasGroup* Screen(engine::Transform* parent, const std::string& name);
// The same, untouchable until its switcher shows it: the screens of a builder's own switcher.
engine::CanvasGroup* QuietScreen(engine::Transform* parent, const std::string& name);

// Collects the screens under `switcher`; none shows until someone asks for it.
void CollectScreens(CanvasGroupTransition* switcher);
// A message balloon filling `box`: a switcher over one screen `screenName` (untouchable while
// hidden when `quiet`) with a button-coloured face and a text of `fontSize`.
PopUpBallon* BuildBalloon(engine::GameObject* box, const std::string& screenName, float fontSize,
                          bool quiet = false);

// An image of `color` on `go`; a sprite is drawn nine-sliced (its corners kept whole) unless
// `sliced` is false.
engine::Image* AddImage(engine::GameObject* go, const engine::Color& color,
                        std::shared_ptr<engine::Sprite> sprite = nullptr, bool sliced = true);

// Where scripts tap an interface object: the centre of its rectangle in window pixels from the
// top-left, worked out afresh; null without a rectangle.
nlohmann::json WindowCentre(engine::RectTransform* rect);
// The same for the object of `component`, and null while it is not shown.
nlohmann::json ShownCentre(const engine::Component* component);
// A handle on the rectangle of `component`'s object, empty without one.
engine::Ref<engine::RectTransform> RectRef(const engine::Component* component);

// The interface's dark or light ink, whichever reads better on `face`.
engine::Color InkOn(const engine::Color& face);
// Words or an icon drawn straight on the theme's background: the theme's ink, whatever the theme.
void FollowThemeInk(engine::Graphic* graphic);
// A button on the theme's background: the theme's button colour (unless `face` is false, for a
// button whose face another restyler paints), its words and icons in the ink that reads on it.
void FollowThemeButton(engine::Button* button, bool face = true);
// A card on the theme's background: the theme's page colour, and all on it in the theme's ink.
void FollowThemeCard(engine::GameObject* card);

} // namespace Grainfall::SceneKit
