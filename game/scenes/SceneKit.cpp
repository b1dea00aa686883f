#include "game/scenes/SceneKit.h"

#include "engine/render/Material.h"
#include "game/localization/TextTranslation.h"

namespace Grainfall::SceneKit {

using engine::Color;
using engine::GameObject;
using engine::Transform;
using engine::Vector2;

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
    go->AddComponent<engine::Image>()->color = kButtonColor;
    auto* button = go->AddComponent<engine::Button>();
    if (onClick) button->onClick.Subscribe(std::move(onClick));
    Label(go->transform(), "Label", caption, 56)->color = kButtonTextColor;
    return button;
}

engine::Text* TranslatedLabel(Transform* parent, const std::string& name, const std::string& text, float fontSize,
                              const std::string& key) {
    engine::Text* label = Label(parent, name, text, fontSize);
    if (!key.empty()) AddTranslation(label, key);
    return label;
}

engine::Button* TranslatedButton(Transform* parent, const std::string& name, const std::string& caption,
                                 const std::string& key, Vector2 anchor, Vector2 position, Vector2 size,
                                 std::function<void()> onClick) {
    engine::Button* button = MakeButton(parent, name, caption, anchor, position, size, std::move(onClick));
    if (auto* label = button->gameObject()->GetComponentInChildren<engine::Text>(true)) AddTranslation(label, key);
    return button;
}

void RoundCorners(engine::Button* button, float radius) {
    if (auto* image = button->gameObject()->GetComponent<engine::Image>()) {
        image->sprite = engine::Sprites::RoundedRect(radius);
        image->type = engine::Image::Type::Sliced;
    }
}

engine::CanvasGroup* Screen(Transform* parent, const std::string& name) {
    GameObject* go = engine::ui::CreateObject(name, parent);
    engine::ui::RectOf(go)->Stretch();
    auto* group = go->AddComponent<engine::CanvasGroup>();
    group->alpha = 0;
    return group;
}

} // namespace Grainfall::SceneKit
