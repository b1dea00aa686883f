#pragma once
// The interface's colours, for every scene builder: warm browns and creams that sit on any theme's
// background. A theme repaints only what it names (the background, the score); the rest stays these.
#include "engine/math/Color.h"

namespace Grainfall::Palette {

inline constexpr engine::Color kButton{0.93f, 0.80f, 0.58f, 1};     // button faces, board button bodies
inline constexpr engine::Color kButtonText{0.25f, 0.16f, 0.10f, 1}; // words and icons on a button
inline constexpr engine::Color kTitle{0.97f, 0.88f, 0.70f, 1};      // titles, light text, outlines
inline constexpr engine::Color kPanel{0.20f, 0.14f, 0.11f, 0.96f};  // panels and questions
inline constexpr engine::Color kCard{0.33f, 0.23f, 0.16f, 1};       // cards and list rows on a panel
inline constexpr engine::Color kCardText{0.90f, 0.82f, 0.68f, 1};
inline constexpr engine::Color kMuted{0.55f, 0.42f, 0.30f, 1};    // idle page dots and tabs
inline constexpr engine::Color kHighlight{1.0f, 0.93f, 0.55f, 1}; // scores, points won, hints
inline constexpr engine::Color kLink{0.97f, 0.80f, 0.45f, 1};
inline constexpr engine::Color kHand{1.0f, 0.90f, 0.78f, 1}; // the tutorial's pointing hand
inline constexpr engine::Color kHandEdge{0.35f, 0.22f, 0.14f, 1};
inline constexpr engine::Color kSocket{0.36f, 0.24f, 0.15f, 1}; // what a board button sits in
inline constexpr engine::Color kIcon{0.30f, 0.19f, 0.11f, 1};   // a board button's icon
inline constexpr engine::Color kRefill{0.55f, 0.88f, 0.45f, 1};
inline constexpr engine::Color kSwitchOff{0.45f, 0.38f, 0.33f, 1}; // a settings switch's track, off and on
inline constexpr engine::Color kSwitchOn{0.45f, 0.72f, 0.38f, 1};
inline constexpr engine::Color kSwitchKnob{0.97f, 0.93f, 0.86f, 1};
inline constexpr engine::Color kSelected{1.0f, 0.86f, 0.35f, 1}; // the chosen theme's outline and word
inline constexpr engine::Color kBadge{0.85f, 0.25f, 0.18f, 1};   // a count badge
inline constexpr engine::Color kBackground{0.16f, 0.12f, 0.10f,
                                           1};                    // behind everything until a theme paints it
inline constexpr engine::Color kBackdrop{0.24f, 0.17f, 0.12f, 1}; // the start-up screen behind the logo

// The same colour at another opacity.
constexpr engine::Color WithAlpha(engine::Color color, float alpha) {
    color.a = alpha;
    return color;
}
// The dark veil behind a question or a panel, at the opacity its screen wants.
constexpr engine::Color Dim(float alpha) {
    return {0.05f, 0.03f, 0.02f, alpha};
}
// Plain black shade.
constexpr engine::Color Shade(float alpha) {
    return {0, 0, 0, alpha};
}

} // namespace Grainfall::Palette
