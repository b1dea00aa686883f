#pragma once
// The engine's and the game's statics and events back to their start, for tests and benchmark
// worlds alike: nothing one test or world leaves may reach the next. Defined in Statics.cpp, so
// that a test of the engine alone does not parse the game's headers.

// No scenes, routines, tweens or queued input, the clocks at zero, no notification pending.
void ResetEngineStatics();

// Haptics as at start, no recorded analytics, the theme manager's shared state cleared, and no
// subscriber left on any of the game's static events (controller, power-up buttons, theme
// managers, ads).
void ResetGameEvents();

// Every static of the game: an empty settings store, no progress record, and the events above.
void ResetGameStatics();
