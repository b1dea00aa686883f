/*
 * Thin C++ wrappers over the page's clock, frame loop, console and the optional script hooks on
 * Module.
 */
#include "engine/platform/web/WebPage.h"

#include <emscripten.h>

#include "engine/log/ConsoleWriter.h"

// A hook the page left undefined is skipped. The flag separates a call without an argument from
// one passing an empty string.
EM_JS(void, engine_web_call_page_hook, (const char* hook, const char* text, int withText), {
    const name = UTF8ToString(hook);
    if (!Module[name]) return;
    if (withText)
        Module[name](UTF8ToString(text));
    else
        Module[name]();
});

// The same destination as stderr's lines: the page's printErr, else the console.
EM_JS(void, engine_web_console_line, (const char* line), { err(UTF8ToString(line)); });

namespace engine::web {

double NowMs() { return emscripten_get_now(); }

// The first 0 selects animation frames over a fixed rate; the second lets this call return
// normally.
void RunMainLoop(void (*frame)()) { emscripten_set_main_loop(frame, 0, 0); }

void StopMainLoop() { emscripten_cancel_main_loop(); }

void UsePageConsole() {
    Log::SetConsoleWriter([](LogLevel, const char* line) { engine_web_console_line(line); });
}

void CallPageHook(const char* hook) { engine_web_call_page_hook(hook, "", 0); }

void CallPageHook(const char* hook, const std::string& text) { engine_web_call_page_hook(hook, text.c_str(), 1); }

} // namespace engine::web
