#pragma once
// One button of the theme screen: pressing it makes its theme the active one; the button of the
// active theme carries the outline and the "selected" label.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "game/core/GameEnums.h"
#include "game/themes/ThemePreset.h"

namespace Grainfall::Themes {

class ThemeButton : public engine::Component {
public:
    engine::Ref<engine::Button> button;
    Theme theme = Theme::LightWood;
    engine::Ref<engine::GameObject> Outline;
    engine::Ref<engine::GameObject> SelectedText;
    bool isSelected = false;

    void SetSelected(bool selected);
    // From the progress record: the mark follows the stored active theme.
    void LoadState();
    void OnUpdateTheme(const ThemePresetPtr& preset);
    void OnClick();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

} // namespace Grainfall::Themes
