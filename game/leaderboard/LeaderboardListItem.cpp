/*
 * Passes a row's picture, name and score to its UI elements, and stacks the active rows of a list
 * from the top each frame.
 */
#include "game/leaderboard/LeaderboardListItem.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

std::shared_ptr<engine::Sprite> LeaderboardListItem::ProfileImage() const {
    return profileImage ? profileImage->sprite : nullptr;
}

void LeaderboardListItem::ProfileImage(std::shared_ptr<engine::Sprite> sprite) {
    if (profileImage) profileImage->sprite = std::move(sprite);
}

std::string LeaderboardListItem::ProfileName() const { return profileName ? profileName->text : std::string(); }

void LeaderboardListItem::ProfileName(const std::string& name) {
    if (profileName) profileName->text = name;
}

// The number is kept even when the row has no text element, because the leaderboard sorts by score
// and not by the text.
void LeaderboardListItem::ScoreText(int value) {
    if (scoreText) scoreText->text = std::to_string(value);
    score = value;
}

void LeaderboardListLayout::LateUpdate() {
    engine::Transform* t = transform();
    auto* content = dynamic_cast<engine::RectTransform*>(t);
    // Counts only active children, so a hidden row leaves no gap.
    int shown = 0;
    for (int i = 0; i < t->childCount(); ++i) {
        engine::Transform* child = t->GetChild(i);
        if (!child || !child->gameObject()->activeSelf()) continue;
        if (auto* rect = dynamic_cast<engine::RectTransform*>(child))
            rect->anchoredPosition(engine::Vector2(0, -static_cast<float>(shown) * (rowHeight + spacing)));
        ++shown;
    }
    if (content) {
        engine::Vector2 size = content->sizeDelta();
        // Each row counts with its spacing, the last one too: three rows at the default sizes give
        // 3 * (140 + 12) = 456.
        content->sizeDelta(engine::Vector2(size.x, static_cast<float>(shown) * (rowHeight + spacing)));
    }
}
