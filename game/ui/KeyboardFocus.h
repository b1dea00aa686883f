#pragma once
// What a player at a keyboard or a game controller sees: a ring around the focused control (or
// around the game's own cursor), and key labels on the controls that have keys. Both show only
// while the keyboard is in use, so a finger's screen looks as it always did.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Grainfall::UI {

class FocusRing : public engine::Component {
public:
    // The ring made last (the next scene's is made while the last one's still stands).
    static FocusRing* Instance;
    // The ring's rectangle on a canvas of its own whose units are screen pixels.
    engine::Ref<engine::RectTransform> ring;
    // Screen pixels between the control and the ring.
    float padding = 6;

    // Where the ring is, as window pixels from the top-left (x, y, width, height), or null.
    nlohmann::json Snapshot() const;

protected:
    void Awake() override;
    void OnDestroy() override;
    void LateUpdate() override;
};

// Shows its graphics while the keyboard is in use.
class KeyHint : public engine::Component {
public:
    std::vector<engine::Ref<engine::Graphic>> graphics;

protected:
    void OnEnable() override { Apply(); }
    void LateUpdate() override { Apply(); }

private:
    void Apply();
};

} // namespace Grainfall::UI
