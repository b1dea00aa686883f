/*
 * Builds interface objects around a RectTransform: a canvas is such an object made without a
 * parent, given its scaler first and then the Canvas.
 */
#include "engine/ui/UI.h"

#include <memory>

namespace engine::ui {

GameObject* CreateObject(std::string name, Transform* parent) {
    return GameObject::Create(std::move(name), parent, std::make_unique<RectTransform>());
}

RectTransform* RectOf(GameObject* object) {
    // Null for a null object and for one whose transform is not a RectTransform.
    return object ? dynamic_cast<RectTransform*>(object->transform()) : nullptr;
}

Canvas* CreateCanvas(std::string name, int sortingOrder, Vector2 referenceResolution, float matchWidthOrHeight) {
    GameObject* go = CreateObject(std::move(name));
    auto* scaler = go->AddComponent<CanvasScaler>();
    scaler->referenceResolution = referenceResolution;
    scaler->matchWidthOrHeight = matchWidthOrHeight;
    auto* canvas = go->AddComponent<Canvas>();
    canvas->sortingOrder = sortingOrder;
    canvas->RefreshRoot();
    return canvas;
}

} // namespace engine::ui
