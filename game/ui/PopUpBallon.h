#pragma once
// A message balloon; at most one is shown at a time.
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "game/ui/CanvasGroupTransition.h"

class PopUpBallon : public engine::Component {
public:
    static inline engine::Ref<PopUpBallon> activePopUp;

    engine::Ref<engine::Text> text;
    engine::Ref<CanvasGroupTransition> groupTransition;
    engine::Ref<engine::CanvasGroup> canvasGroupContainer;

    // An empty text keeps the one shown last; with autohide the balloon fades out 2 s later.
    void Show(const std::string& message, bool autohide);
    void Hide();

    static constexpr float kAutoHideSeconds = 2.0f;

protected:
    void OnDisable() override;

private:
    engine::Routine AutoHide();
    engine::RoutineHandle autoHide_;
};
