// The picture the service draws for a player: the initials of names written in any of the game's
// languages come out as letters, not as the question mark kept for a name with nothing to draw.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "server/Avatar.h"

namespace grainfall::server {
namespace {

std::string Picture(const std::string& first, const std::string& last) { return AvatarPng("42", first, last); }

TEST(AvatarTest, AccentedAndCyrillicInitialsAreDrawnAsLetters) {
    // Accented Latin letters as their plain one, lower case as capitals, and the Cyrillic capitals
    // that look like Latin ones as those.
    const struct {
        const char *first, *last, *plainFirst, *plainLast;
    } same[] = {
        {"Élodie", "Ñúñez", "Elodie", "Nunez"},
        {"ñoño", "Öztürk", "Nono", "Ozturk"},
        {"Çağla", "Ærø", "Cagla", "Aro"},
        {"ßen", "ÿves", "Sen", "Yves"},
        {"Олег", "Сидоров", "Oleg", "Cid"},
        {"ёлка", "тест", "Elka", "Test"},
    };
    for (const auto& c : same) EXPECT_EQ(Picture(c.first, c.last), Picture(c.plainFirst, c.plainLast)) << c.first;

    // The Cyrillic letters of their own: each drawn, each its own way.
    const std::string unknown = Picture("?", "?");
    std::set<std::string> pictures;
    for (const char* name : {"Борис", "Жанна", "зоя", "Илья", "Юлия", "Яна", "Фёдор", "Щукин", "Эля", "Дима"}) {
        const std::string picture = Picture(name, name);
        EXPECT_NE(picture, unknown) << name;
        pictures.insert(picture);
    }
    EXPECT_EQ(pictures.size(), 10u);

    // Nothing to draw: an empty name, a script without letters here, a broken byte sequence.
    EXPECT_EQ(Picture("", "山田"), unknown);
    EXPECT_EQ(Picture("\xC3", "\xFF\xFE"), unknown);
}

} // namespace
} // namespace grainfall::server
