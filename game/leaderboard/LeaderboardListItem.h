#pragma once
// One row of a leaderboard list: the player's picture, name and best score.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

class LeaderboardListItem : public engine::Component {
public:
    engine::Ref<engine::Image> profileImage;
    engine::Ref<engine::Text> profileName;
    engine::Ref<engine::Text> scoreText;
    int score = 0;

    std::shared_ptr<engine::Sprite> ProfileImage() const;
    void ProfileImage(std::shared_ptr<engine::Sprite> sprite);
    // Empty when the row has no text.
    std::string ProfileName() const;
    void ProfileName(const std::string& name);
    int ScoreText() const { return score; }
    void ScoreText(int value);
};

// Stacks a list's rows from the top in sibling order and sizes the list to hold them.
class LeaderboardListLayout : public engine::Component {
public:
    float rowHeight = 140;
    float spacing = 12;

protected:
    void LateUpdate() override;
};
