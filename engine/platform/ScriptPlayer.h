#pragma once
// Replays an input script through the same input path a person's touches take, headless or in a
// window, so whole games can be played by tests. One command a line:
//   down X Y | move X Y | up | tap X Y | drag X1 Y1 X2 Y2 SECONDS | key NAME | wait SECONDS |
//   frames N | screenshot FILE.png | state FILE.json | resize W H | quit
// Coordinates are window pixels from the top-left corner, as in a screenshot. '#' starts a comment.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/math/Vector2.h"

namespace engine {

struct ScriptCommand {
    enum class Kind { Down, Move, Up, Tap, Drag, Key, Type, Settle, Wait, Frames, Screenshot, State, Resize, Quit };
    Kind kind;
    int line = 0;
    Vector2 from, to;
    double seconds = 0;
    int frames = 0;
    KeyCode key = KeyCode::None;
    std::string path;
};

class ScriptPlayer {
public:
    // A script is a short text a person or a test wrote; anything past these is not one.
    static constexpr size_t kMaxScriptBytes = 1 << 20;
    static constexpr size_t kMaxLineLength = 4096;
    static constexpr float kMaxSeconds = 3600; // one wait or drag
    static constexpr long kMaxFrames = 1000000000;

    // Reads and checks the whole script first: a bad line stops it before anything runs, and the
    // error names the file and the line. A directory, a file past kMaxScriptBytes or a line past
    // kMaxLineLength is refused.
    static std::optional<ScriptPlayer> Load(const std::string& path, std::string& error);
    static std::optional<ScriptPlayer> Parse(const std::string& text, const std::string& name, std::string& error);

    // Before each frame: queues the input of this frame. After each frame: writes what was asked.
    void BeforeFrame();
    bool AfterFrame(); // false when writing a screenshot or the state failed
    // Seconds of real time until the script acts again (a wait running out); 0 when it acts in
    // the coming frame, infinity when it is done.
    double SecondsUntilNextAction() const;
    bool finished() const { return next_ >= commands_.size() && !pendingUp_ && !afterFrame_; }
    bool quitRequested() const { return quit_; }
    const std::string& lastError() const { return error_; }

    // Set by the app: take a screenshot of the frame just drawn, and give the observable state.
    std::function<bool(const std::string& path, std::string& error)> screenshot;
    std::function<std::string()> state;
    // Makes the window W x H pixels (1 to 8192 each); without one the screen size is set directly,
    // as a headless run has no window.
    std::function<void(int width, int height)> resize;

    const std::vector<ScriptCommand>& commands() const { return commands_; }

private:
    Vector2 ToScreen(Vector2 topLeft) const;
    std::vector<ScriptCommand> commands_;
    std::string name_;
    size_t next_ = 0;
    // The command being waited on (wait, frames, drag) and its progress.
    bool waiting_ = false;
    double waitStart_ = 0;
    int framesLeft_ = 0;
    int idleFrames_ = 0;
    double settleStartReal_ = 0;
    bool pendingUp_ = false;   // a tap's finger lifts in the next frame
    bool pendingKeyUp_ = false;
    KeyCode keyToRelease_ = KeyCode::None;
    Vector2 pointer_;          // where the scripted finger is
    bool pointerDown_ = false;
    std::optional<ScriptCommand> afterFrame_;
    bool quit_ = false;
    std::string error_;
};

} // namespace engine
