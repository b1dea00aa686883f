#pragma once
// Where the log prints its lines, for a platform whose stderr is slow: the browser's goes through
// the C library a character at a time, so the web build hands each whole line to the page.
#include "engine/log/Log.h"

namespace engine::Log {

// Lines as stderr would print them ("[info] text", "[error] text (context)"), without the newline;
// the console's level and silencing captures apply as ever. Null: stderr again.
void SetConsoleWriter(void (*writer)(LogLevel level, const char* line));

} // namespace engine::Log
