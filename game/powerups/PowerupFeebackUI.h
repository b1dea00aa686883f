#pragma once
// The overlay shown while Rotate, Destroy or Swap waits for its target: it swaps the in-game
// interface for that power-up's panel, keeps tray pieces from being picked while Destroy waits,
// and ends the selection when hidden.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/events/Event.h"
#include "game/core/GameEnums.h"
#include "game/ui/Faders.h"

namespace Grainfall::UI {

class PowerupFeebackUI : public engine::Component {
public:
    // The overlay created last, or null.
    static PowerupFeebackUI* Instance;

    engine::Ref<CanvasGroupFader> me;
    engine::Ref<CanvasGroupFader> InGameUI;
    engine::Ref<engine::GameObject> swapUI;
    engine::Ref<engine::GameObject> rotateUI;
    engine::Ref<engine::GameObject> destroyUI;
    // This overlay blocked piece input and owes the release.
    bool setBlockPieceOff = false;

    engine::Event<> OnShow;
    engine::Event<> OnHide;

    void Show(PowerUp powerUp);
    void Hide();
    // The power-up whose panel is up, or None.
    PowerUp Shown() const { return shown_; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void PanelsOff();
    void EndStaleSelection();
    PowerUp shown_ = PowerUp::None;
};

} // namespace Grainfall::UI
