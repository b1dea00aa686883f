#pragma once
// The page around the game, for the browser entry: its clock, the animation-frame loop, the hooks
// its script may define on Module, and exporting a function for that script to call.
#include <string>

// Marks an `extern "C"` function the page's script calls (as Module._name); the toolchain exports
// every function kept this way.
#define ENGINE_WEB_EXPORT extern "C" __attribute__((used))

namespace engine::web {

// Milliseconds on the browser's high-resolution clock.
double NowMs();
// From now on the browser calls `frame` once per animation frame; returns at once.
void RunMainLoop(void (*frame)());
// No more frames: the game cannot go on (the page says why).
void StopMainLoop();
// Calls Module[hook]() in the page, or Module[hook](text), when the page defined it.
void CallPageHook(const char* hook);
void CallPageHook(const char* hook, const std::string& text);
// The log's lines reach the page's console (Module.printErr) one whole line per call, instead of
// through the C library's stderr, which hands them over a character at a time.
void UsePageConsole();

} // namespace engine::web
