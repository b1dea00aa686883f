#pragma once
// The interface kit in one include, with shorthands for building trees in code.
#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Sprites.h"
#include "engine/ui/Text.h"

namespace engine::ui {

// An object with a rectangle transform under parent (a root when parent is null).
GameObject* CreateObject(std::string name, Transform* parent = nullptr);
RectTransform* RectOf(GameObject* object);
// A root canvas scaled for the reference resolution.
Canvas* CreateCanvas(std::string name, int sortingOrder = 0, Vector2 referenceResolution = {1080, 1920},
                     float matchWidthOrHeight = 0.5f);

} // namespace engine::ui
