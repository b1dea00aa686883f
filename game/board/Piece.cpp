/*
 * Builds a piece's blocks from a scheme, passes taps on, sets the blocks' look, turns the shape
 * and breaks it up. Entry i of scheme.cells is the offset of block i in cells, and both
 * CreateFromScheme and Rotate keep that pairing. The locked and unplayable flags gate taps and
 * state changes. Rotate updates the offsets at once while RotationArc moves the blocks over later
 * frames, so during an animated turn the stored shape is ahead of the visible one.
 */
#include "game/board/Piece.h"

#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/math/Mathf.h"
#include "engine/time/Time.h"

std::function<void(Piece*)> Piece::tapReceiver;
std::function<PowerUp()> Piece::selectedPowerUp;

void Piece::CreateFromScheme(const PieceScheme& newScheme) {
    originalScheme = newScheme;
    scheme = newScheme.GetCopy();
    scheme.Sort();
    if (!cellTemplate) {
        engine::Log::Error("Piece has no block template", this);
        return;
    }
    engine::Transform* parent = holder ? holder.Get() : transform();
    cells.clear();
    cells.reserve(scheme.cells.size());
    for (size_t i = 0; i < scheme.cells.size(); ++i) {
        const engine::Vector2Int offset = scheme.cells[i];
        Cell* cell = cellTemplate.Instantiate(parent);
        if (!cell) {
            engine::Log::Error("Block template made no block", this);
            // A null entry keeps later blocks at the same index as their offsets, which Rotate
            // relies on.
            cells.emplace_back(nullptr);
            continue;
        }
        cell->gameObject()->name = std::to_string(i);
        cell->transform()->localPosition(engine::Vector3(static_cast<float>(offset.x), static_cast<float>(offset.y), 0));
        cell->gridPosition = offset;
        cells.emplace_back(cell);
    }
}

// A locked piece ignores taps; an unplayable one reports them only while Swap is selected. Without
// selectedPowerUp the choice counts as None.
void Piece::OnTap() {
    if (locked) return;
    const PowerUp selected = selectedPowerUp ? selectedPowerUp() : PowerUp::None;
    if (unplayable && selected != PowerUp::Swap) return;
    if (tapReceiver) tapReceiver(this);
}

void Piece::SetState(PieceState state) {
    if (state == PieceState::Locked) {
        engine::Log::Warning("Use SetLocked() instead", this);
        return;
    }
    if (locked || unplayable) {
        engine::Log::Warning("you cant change cell state while it is locked or unplayable", this);
        return;
    }
    for (const auto& cell : cells)
        if (cell) cell->SetState(state);
}

// Unlocking clears the flag only; the blocks keep the locked look until another state is set.
void Piece::SetLocked(bool value) {
    locked = value;
    if (!value) return;
    for (const auto& cell : cells)
        if (cell) cell->SetState(PieceState::Locked);
}

void Piece::SetUnplayable(bool value) {
    unplayable = value;
    // The flag is stored even on a locked piece, but the locked look stays.
    if (!value || locked) return;
    for (const auto& cell : cells)
        if (cell) cell->SetState(PieceState::Unplayable);
}

// Turns the offsets a quarter about (0, 0) and returns whether the shape differs from before,
// ignoring where it lies. Clockwise takes (x, y) to (y, -x), so (1, 0) becomes (0, -1).
bool Piece::Rotate(bool clockwise, bool animated) {
    const size_t n = scheme.cells.size();
    if (n == 0) return false;

    // Saved first because the loop below overwrites both gridPosition and scheme.cells, and the
    // shape test needs the old values.
    std::vector<engine::Vector2Int> oldOffsets(n);
    for (size_t i = 0; i < n; ++i)
        oldOffsets[i] = (i < cells.size() && cells[i]) ? cells[i]->gridPosition : scheme.cells[i];

    const float angle = (clockwise ? -90.0f : 90.0f) * engine::Mathf::Deg2Rad;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (size_t i = 0; i < n; ++i) {
        const float x = static_cast<float>(oldOffsets[i].x);
        const float y = static_cast<float>(oldOffsets[i].y);
        const float fx = c * x - s * y;
        const float fy = s * x + c * y;
        // The cosine of 90 degrees is not exactly 0 in float, so the results are rounded back to
        // whole offsets.
        const engine::Vector2Int turned(engine::Mathf::RoundToInt(fx), engine::Mathf::RoundToInt(fy));
        scheme.cells[i] = turned;
        Cell* cell = i < cells.size() ? cells[i].Get() : nullptr;
        if (!cell) continue;
        cell->gridPosition = turned;
        const engine::Vector3 target(fx, fy, 0);
        if (animated)
            StartCoroutine(RotationArc(engine::Ref<Cell>(cell), target));
        else
            cell->transform()->localPosition(target);
    }

    // The shape is unchanged when the turned blocks are the old ones shifted by the move of the
    // bounding box's corner.
    engine::Vector2Int minOld(9999, 9999), minNew(9999, 9999);
    for (size_t i = 0; i < n; ++i) {
        minOld = engine::Vector2Int(std::min(minOld.x, oldOffsets[i].x), std::min(minOld.y, oldOffsets[i].y));
        minNew = engine::Vector2Int(std::min(minNew.x, scheme.cells[i].x), std::min(minNew.y, scheme.cells[i].y));
    }
    // A bar (0, 0), (1, 0) turned clockwise is (0, 0), (0, -1), so the shift is (0, -1). Block (1,
    // 0) moves to (1, -1), which is not in the new shape, and the result is true. A 2 by 2 square
    // matches throughout and gives false.
    const int shiftX = minNew.x - minOld.x;
    const int shiftY = minNew.y - minOld.y;
    for (const engine::Vector2Int& old : oldOffsets) {
        const engine::Vector2Int shifted(old.x + shiftX, old.y + shiftY);
        bool found = false;
        for (const engine::Vector2Int& now : scheme.cells)
            if (now == shifted) {
                found = true;
                break;
            }
        if (!found) return true;
    }
    return false;
}

namespace {
// A block is detached for the first frame of its arc. Coming back it keeps its world position but
// takes up its old local scale and rotation again, so a piece that is resized meanwhile (a tray
// seat, a scale glide) does not leave it a different size from its neighbours. If the arc is cut
// short the guard brings it back, or lets it go when the piece is already gone.
struct ArcGuard {
    engine::Ref<Cell> cell;
    engine::Ref<engine::Transform> home;
    engine::Vector3 localScale;
    engine::Quaternion localRotation;
    bool detached = false;

    void Detach() {
        engine::Transform* t = cell->transform();
        localScale = t->localScale();
        localRotation = t->localRotation();
        t->SetParent(nullptr, true);
        detached = true;
    }
    void Reattach() {
        detached = false;
        if (!cell) return;
        engine::Transform* t = cell->transform();
        t->SetParent(home.Get(), true);
        t->localScale(localScale);
        t->localRotation(localRotation);
    }
    // Also runs if the coroutine's frame is destroyed while suspended. After Reattach the flag is
    // false and nothing happens.
    ~ArcGuard() {
        if (!detached || !cell) return;
        if (home)
            Reattach();
        else
            engine::Destroy(cell->gameObject());
    }
};
} // namespace

// The eased share e runs from 0 to 1 as the block goes from start to target, pushed away from
// center by sin(e * PI), which vanishes at both ends. At a third of the time e is 0.5 and the push
// is 1, which doubles the distance from center.
engine::Routine Piece::RotationArc(engine::Ref<Cell> cell, engine::Vector3 target) {
    if (!cell) co_return;
    engine::Transform* self = transform();
    const engine::Vector3 start = cell->transform()->position();
    const engine::Vector3 center = self->TransformPoint(GetCenter(true));
    float counter = 0;

    ArcGuard guard{cell, holder ? holder : engine::Ref<engine::Transform>(self), {}, {}, false};
    guard.Detach();
    co_await engine::NextFrame();
    if (!cell) co_return;
    if (!guard.home) guard.home = self;
    guard.Reattach();

    // The time is tested before it is advanced, so the last pass overshoots, u clamps to 1 and the
    // block ends on its target.
    while (counter <= animationTime) {
        counter += engine::Time::deltaTime();
        const float u = engine::Mathf::Clamp01(counter / animationTime);
        const float e = std::sin(u * engine::Mathf::PI / 2);
        // Worked out anew each frame, so the arc still ends in place if the piece moves meanwhile.
        const engine::Vector3 to = self->TransformPoint(target);
        engine::Vector3 p = engine::Vector3::Slerp(start, to, e);
        p = p + (p - center) * std::sin(e * engine::Mathf::PI);
        cell->transform()->position(p);
        co_await engine::NextFrame();
        if (!cell) co_return;
    }
}

namespace {
struct Box {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
};
// Starts from zero, so the box always takes in (0, 0): offsets (1, 0) and (2, 0) give x from 0 to
// 2.
Box OffsetBox(const std::vector<engine::Vector2Int>& offsets) {
    Box b;
    for (const engine::Vector2Int& o : offsets) {
        b.minX = std::min(b.minX, static_cast<float>(o.x));
        b.maxX = std::max(b.maxX, static_cast<float>(o.x));
        b.minY = std::min(b.minY, static_cast<float>(o.y));
        b.maxY = std::max(b.maxY, static_cast<float>(o.y));
    }
    return b;
}
} // namespace

// The middle of the box, not the mean of the blocks. Scaling applies localScale().x to both axes,
// so it presumes a uniform scale.
engine::Vector3 Piece::GetCenter(bool scaled) const {
    const Box b = OffsetBox(scheme.cells);
    const engine::Vector3 center((b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2, 0);
    return scaled ? center * transform()->localScale().x : center;
}

// The middle of the lower edge, half a unit below the lowest offset because neighbouring offsets
// are one unit apart.
engine::Vector3 Piece::GetBasePosition(bool scaled) const {
    const Box b = OffsetBox(scheme.cells);
    const engine::Vector3 base((b.minX + b.maxX) / 2, b.minY - 0.5f, 0);
    return scaled ? base * transform()->localScale().x : base;
}

int Piece::ContainerIndex() const {
    const engine::Transform* t = transform();
    const engine::Transform* parent = t->parent();
    return parent ? parent->GetSiblingIndex() : -1;
}

bool Piece::IsOverlapping() const {
    for (const auto& cell : cells)
        if (cell && cell->IsOverlapping()) return true;
    return false;
}

void Piece::Destroy() {
    // The blocks leave first because destroying the piece takes its children with it, and they
    // still have their throw to play. Each is its own explosion centre. The piece must not be used
    // after this call.
    for (const auto& cell : cells) {
        if (!cell) continue;
        cell->transform()->SetParent(nullptr, true);
        cell->Destroy(cell->transform()->position(), false, false);
    }
    engine::DestroyImmediate(gameObject());
}
