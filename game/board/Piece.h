#pragma once
// A piece: the blocks of one shape, built under a holder object, turned a quarter turn for the
// Rotate power-up (each block arcs to its new place), locked while it waits for the rest of its
// batch, unplayable while it fits nowhere, and a tap target in the tray.
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Template.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector3.h"
#include "engine/routines/Routine.h"
#include "game/board/Cell.h"
#include "game/board/PieceAnimations.h"
#include "game/board/PieceScheme.h"
#include "game/core/GameEnums.h"
#include "game/input/ITapable.h"

class Piece : public engine::Component, public ITapable {
public:
    // Seconds of one block's rotation arc.
    static constexpr float animationTime = 0.25f;

    // In the order of scheme.cells.
    std::vector<engine::Ref<Cell>> cells;
    engine::Template<Cell> cellTemplate;
    engine::Ref<engine::Transform> holder;
    engine::Ref<Grainfall::PieceAnimations> animation;
    bool locked = false;
    bool unplayable = false;
    // The shape as dealt; rotations leave it alone, so undo and the saved match bring back the
    // unturned shape.
    PieceScheme originalScheme;
    // The sorted working shape, kept equal to the blocks' offsets through rotations.
    PieceScheme scheme;

    // Where taps go and which power-up is selected; the game controller installs both. Without a
    // receiver a tap does nothing; without a selection no power-up is taken as selected.
    static std::function<void(Piece*)> tapReceiver;
    static std::function<PowerUp()> selectedPowerUp;

    const engine::Template<Cell>& CellTemplate() const { return cellTemplate; }

    void CreateFromScheme(const PieceScheme& newScheme);
    void OnTap() override;
    // Refuses Locked (SetLocked is the way) and any state while locked or unplayable.
    void SetState(PieceState state);
    // true shows the locked look; false changes no look, the caller sets a state next.
    void SetLocked(bool value);
    // true shows the unplayable look unless locked; false changes no look.
    void SetUnplayable(bool value);
    // True when the turn changed the shape (not for a square or a single block). The arcs run
    // on after it returns.
    bool Rotate(bool clockwise, bool animated);
    // In the piece's own frame, the origin always inside the box; scaled multiplies by the
    // piece's local scale.
    engine::Vector3 GetCenter(bool scaled) const;
    // The middle of the bottom edge of the blocks' bounding box.
    engine::Vector3 GetBasePosition(bool scaled) const;
    // The sibling index of the parent, which in the tray is the slot index; -1 without a parent.
    int ContainerIndex() const;
    bool IsOverlapping() const;
    // The blocks fly off one by one; the piece object goes at once.
    void Destroy();

private:
    engine::Routine RotationArc(engine::Ref<Cell> cell, engine::Vector3 target);
};
