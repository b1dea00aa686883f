/*
 * Replays a text script as input spread over frames. Load reads the file within size limits and
 * passes the text to Parse, which turns each line into a ScriptCommand or fails with its line
 * number. After that BeforeFrame and AfterFrame surround each frame: the first carries out
 * commands from next_ onwards, the second writes the screenshot or state file noted in
 * afterFrame_. waiting_ marks a command that spans several frames, and pendingUp_ and
 * pendingKeyUp_ carry a release over to the next one. Script positions count from the top left and
 * pass through ToScreen before they are queued.
 */
#include "engine/platform/ScriptPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "engine/log/Log.h"
#include "engine/platform/Screen.h"
#include "engine/sdk/Http.h"
#include "engine/time/Time.h"

namespace engine {

namespace {
constexpr int kScriptFinger = 0;

// On false, out may be partly filled, so callers drop the whole line. out needs room for count
// values.
bool ReadNumbers(std::istringstream& in, float* out, int count) {
    for (int i = 0; i < count; ++i)
        if (!(in >> out[i])) return false;
    return true;
}
// Extraction skips blanks, so trailing spaces are fine, while any further word, as in "up 3",
// makes the command fail.
bool AtEnd(std::istringstream& in) {
    std::string rest;
    return !(in >> rest);
}
} // namespace

std::optional<ScriptPlayer> ScriptPlayer::Load(const std::string& path, std::string& error) {
    std::error_code ec;
    // On some systems a directory opens as a stream and fails only when read, so it is refused
    // first. With ec a missing path gives false here instead of throwing, and the open below
    // reports it.
    if (std::filesystem::is_directory(path, ec)) {
        error = "the input script " + path + " is a directory, not a file";
        return std::nullopt;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot read the input script " + path;
        return std::nullopt;
    }
    // Read a byte at a time against both limits, so an endless source (/dev/zero, a pipe) is
    // refused as soon as it passes one instead of filling memory.
    std::string text;
    std::streambuf* in = f.rdbuf();
    size_t lineLength = 0;
    int line = 1;
    // c is an int so that the end marker stays distinct from a byte of value 0xFF.
    for (int c; (c = in->sbumpc()) != std::char_traits<char>::eof();) {
        // Tested before the byte is added, so a file of exactly kMaxScriptBytes is still accepted.
        if (text.size() >= kMaxScriptBytes) {
            error = "the input script " + path + " is larger than " + std::to_string(kMaxScriptBytes) + " bytes";
            return std::nullopt;
        }
        text.push_back(static_cast<char>(c));
        // The newline is not counted in the length, and the line number moves on only after it, so
        // the error names the line that is too long.
        if (c == '\n') {
            lineLength = 0;
            ++line;
        } else if (++lineLength > kMaxLineLength) {
            error = path + ":" + std::to_string(line) + ": a line longer than " + std::to_string(kMaxLineLength) +
                    " characters";
            return std::nullopt;
        }
    }
    if (f.bad()) {
        error = "cannot read the input script " + path;
        return std::nullopt;
    }
    return Parse(text, path, error);
}

std::optional<ScriptPlayer> ScriptPlayer::Parse(const std::string& text, const std::string& name, std::string& error) {
    ScriptPlayer p;
    p.name_ = name;
    std::istringstream lines(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(lines, raw)) {
        // Counted before blank and comment lines are skipped, so that messages match the line
        // numbers in the file.
        ++lineNo;
        // The cut applies to every command, so neither typed text nor a file name can contain '#':
        // "type a#b" types "a".
        if (const auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream in(raw);
        std::string word;
        if (!(in >> word)) continue;
        // Returns nullopt, which converts to the empty optional, so a branch can report and leave
        // in one statement.
        auto fail = [&](const std::string& why) {
            error = name + ":" + std::to_string(lineNo) + ": " + why + ": '" + raw + "'";
            return std::nullopt;
        };
        ScriptCommand c{};
        c.line = lineNo;
        // Five is the most any command reads (drag).
        float v[5];
        if (word == "down" || word == "move" || word == "tap") {
            if (!ReadNumbers(in, v, 2) || !AtEnd(in)) return fail(word + " needs X Y");
            c.kind = word == "down" ? ScriptCommand::Kind::Down
                     : word == "move" ? ScriptCommand::Kind::Move
                                      : ScriptCommand::Kind::Tap;
            c.from = {v[0], v[1]};
        } else if (word == "up") {
            if (!AtEnd(in)) return fail("up takes no arguments");
            c.kind = ScriptCommand::Kind::Up;
        } else if (word == "drag") {
            if (!ReadNumbers(in, v, 5) || !AtEnd(in) || !(v[4] >= 0 && v[4] <= kMaxSeconds))
                return fail("drag needs X1 Y1 X2 Y2 SECONDS (0 to " + std::to_string(static_cast<int>(kMaxSeconds)) + ")");
            c.kind = ScriptCommand::Kind::Drag;
            c.from = {v[0], v[1]};
            c.to = {v[2], v[3]};
            c.seconds = v[4];
        } else if (word == "key") {
            std::string k;
            if (!(in >> k) || !AtEnd(in)) return fail("key needs a key name");
            const auto code = KeyCodeFromName(k);
            if (!code) return fail("unknown key '" + k + "'");
            c.kind = ScriptCommand::Kind::Key;
            c.key = *code;
        } else if (word == "type") {
            // The rest of the line after one space, as typed on a keyboard.
            std::string rest;
            // Reading the word stopped right after "type", so rest begins with the separating
            // blank. Only that one space is dropped: with two spaces before "hi" the text typed is
            // " hi". A size below 2 means there is nothing after the space.
            std::getline(in, rest);
            if (rest.size() < 2 || rest[0] != ' ') return fail("type needs TEXT");
            c.kind = ScriptCommand::Kind::Type;
            c.path = rest.substr(1);
        } else if (word == "settle") {
            if (!ReadNumbers(in, v, 1) || !AtEnd(in) || v[0] <= 0 || v[0] > 60) return fail("settle needs SECONDS (up to 60)");
            c.kind = ScriptCommand::Kind::Settle;
            c.seconds = v[0];
        } else if (word == "wait") {
            if (!ReadNumbers(in, v, 1) || !AtEnd(in) || !(v[0] >= 0 && v[0] <= kMaxSeconds))
                return fail("wait needs SECONDS (0 to " + std::to_string(static_cast<int>(kMaxSeconds)) + ")");
            c.kind = ScriptCommand::Kind::Wait;
            c.seconds = v[0];
        } else if (word == "frames") {
            long n = -1;
            if (!(in >> n) || !AtEnd(in) || n < 0 || n > kMaxFrames) return fail("frames needs a whole number (0 to 1000000000)");
            c.kind = ScriptCommand::Kind::Frames;
            c.frames = static_cast<int>(n);
        } else if (word == "screenshot" || word == "state") {
            // Read as a single word, so a file name cannot contain blanks.
            if (!(in >> c.path) || !AtEnd(in)) return fail(word + " needs a file name");
            c.kind = word == "screenshot" ? ScriptCommand::Kind::Screenshot : ScriptCommand::Kind::State;
        } else if (word == "resize") {
            // The floor test refuses fractions such as 800.5; whole numbers up to 8192 are exact
            // in a float.
            if (!ReadNumbers(in, v, 2) || !AtEnd(in) || v[0] < 1 || v[1] < 1 || v[0] > 8192 || v[1] > 8192 ||
                v[0] != std::floor(v[0]) || v[1] != std::floor(v[1]))
                return fail("resize needs a width and a height in whole pixels from 1 to 8192");
            c.kind = ScriptCommand::Kind::Resize;
            c.to = {v[0], v[1]};
        } else if (word == "quit") {
            if (!AtEnd(in)) return fail("quit takes no arguments");
            c.kind = ScriptCommand::Kind::Quit;
        } else {
            return fail("unknown command '" + word + "'");
        }
        // Nothing runs during parsing, so an error on the last line stops the script before its
        // first command.
        p.commands_.push_back(c);
    }
    return p;
}

// With a height of 1280 a script y of 100 becomes 1180. The height is read when the event is
// queued, so positions follow an earlier resize.
Vector2 ScriptPlayer::ToScreen(Vector2 topLeft) const {
    return {topLeft.x, static_cast<float>(Screen::height()) - topLeft.y};
}

// 0 means the next frame has work to do, and infinity that the script has run out. Only a wait
// that has begun gives a time in between: 5 seconds started at 10 leave 3 when the clock shows 12.
// Drags, settles and frame counts give 0 because they advance by frames.
double ScriptPlayer::SecondsUntilNextAction() const {
    if (pendingUp_ || pendingKeyUp_ || afterFrame_) return 0;
    if (next_ >= commands_.size()) return std::numeric_limits<double>::infinity();
    const ScriptCommand& c = commands_[next_];
    if (c.kind == ScriptCommand::Kind::Wait && waiting_) return std::max(0.0, c.seconds - (Time::unscaledTime() - waitStart_));
    return 0;
}

// Commands that queue input return, so each gets a frame of its own. Wait, frames, settle and
// resize go on to the next command in the same call once they are done. Every command that spans
// frames must clear waiting_ before next_ moves on, or the following one would skip its own start.
void ScriptPlayer::BeforeFrame() {
    // Releases owed from the previous frame come first.
    if (pendingUp_) {
        // Uses the last pointer position, and returns so that no new command shares the frame with
        // the release.
        Input::QueueTouchUp(kScriptFinger, ToScreen(pointer_));
        pointerDown_ = pendingUp_ = false;
        return;
    }
    if (pendingKeyUp_) {
        Input::QueueKey(keyToRelease_, false);
        pendingKeyUp_ = false;
        return;
    }
    while (next_ < commands_.size()) {
        const ScriptCommand& c = commands_[next_];
        switch (c.kind) {
        case ScriptCommand::Kind::Down:
            // A second down without an up first releases the finger at its old position, which
            // keeps presses and releases paired.
            if (pointerDown_) Input::QueueTouchUp(kScriptFinger, ToScreen(pointer_));
            pointer_ = c.from;
            pointerDown_ = true;
            Input::QueueTouchDown(kScriptFinger, ToScreen(pointer_));
            ++next_;
            return;
        case ScriptCommand::Kind::Move:
            pointer_ = c.from;
            // Without a press there is no touch to move, so the move is sent as a mouse position.
            if (pointerDown_)
                Input::QueueTouchMove(kScriptFinger, ToScreen(pointer_));
            else
                Input::QueueMouseMove(ToScreen(pointer_));
            ++next_;
            return;
        case ScriptCommand::Kind::Up:
            if (pointerDown_) Input::QueueTouchUp(kScriptFinger, ToScreen(pointer_));
            pointerDown_ = false;
            ++next_;
            return;
        case ScriptCommand::Kind::Tap:
            pointer_ = c.from;
            pointerDown_ = true;
            Input::QueueTouchDown(kScriptFinger, ToScreen(pointer_));
            // The release waits for the next call, so the finger stays down for one whole frame.
            pendingUp_ = true;
            ++next_;
            return;
        case ScriptCommand::Kind::Drag: {
            // The first call only presses at the start point and notes the time; movement begins
            // on the next frame.
            if (!waiting_) {
                waiting_ = true;
                waitStart_ = Time::unscaledTime();
                pointer_ = c.from;
                pointerDown_ = true;
                Input::QueueTouchDown(kScriptFinger, ToScreen(pointer_));
                return;
            }
            // Share of the drag completed: 0.5 seconds into a 2 second drag gives 0.25. A drag of
            // 0 seconds goes straight to 1, which also avoids dividing by zero.
            const double t = c.seconds <= 0 ? 1.0 : (Time::unscaledTime() - waitStart_) / c.seconds;
            pointer_ = Vector2::Lerp(c.from, c.to, static_cast<float>(t));
            Input::QueueTouchMove(kScriptFinger, ToScreen(pointer_));
            // The tolerance absorbs rounding in the summed frame times. The release follows one
            // frame after the last move.
            if (t >= 1.0 - 1e-9) {
                waiting_ = false;
                pendingUp_ = true;
                ++next_;
            }
            return;
        }
        case ScriptCommand::Kind::Key:
            Input::QueueKey(c.key, true);
            // Remembered separately because next_ has already moved on when the key is released.
            keyToRelease_ = c.key;
            pendingKeyUp_ = true;
            ++next_;
            return;
        case ScriptCommand::Kind::Type:
            Input::QueueText(c.path);
            ++next_;
            return;
        case ScriptCommand::Kind::Settle: {
            // Frames go on until no network request has been in flight for a few frames, or
            // until SECONDS of real time have passed (network answers take real time, whatever
            // the stepped clock says).
            const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            if (!waiting_) {
                waiting_ = true;
                settleStartReal_ = now;
                idleFrames_ = 0;
            }
            // A request in flight starts the idle count again. The short sleep gives it real time
            // to finish instead of running through frames.
            if (sdk::HttpCompletions::Instance().InFlight() > 0) {
                idleFrames_ = 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            } else {
                ++idleFrames_;
            }
            // With no traffic at all, nine calls return here and the tenth goes on. The time limit
            // ends the wait even if a request is still in flight.
            if (idleFrames_ < 10 && now - settleStartReal_ < c.seconds) return;
            waiting_ = false;
            ++next_;
            continue;
        }
        case ScriptCommand::Kind::Wait:
            if (!waiting_) {
                waiting_ = true;
                waitStart_ = Time::unscaledTime();
            }
            // The small allowance ends the wait on the frame where summed steps fall just short of
            // the target. A wait of 0 costs no frame.
            if (Time::unscaledTime() - waitStart_ + 1e-9 < c.seconds) return;
            waiting_ = false;
            ++next_;
            continue;
        case ScriptCommand::Kind::Frames:
            if (!waiting_) {
                waiting_ = true;
                framesLeft_ = c.frames;
            }
            // Tests, then counts down: "frames 2" returns twice and starts the next command on the
            // third call, so exactly two frames pass. "frames 0" passes none.
            if (framesLeft_-- > 0) return;
            waiting_ = false;
            ++next_;
            continue;
        case ScriptCommand::Kind::Screenshot:
        case ScriptCommand::Kind::State:
            // Taken from the frame about to run, once it has been drawn.
            afterFrame_ = c;
            ++next_;
            return;
        case ScriptCommand::Kind::Resize:
            // Without a resize function only Screen's numbers change, and the density is kept.
            if (resize)
                resize(static_cast<int>(c.to.x), static_cast<int>(c.to.y));
            else
                Screen::SetSize(static_cast<int>(c.to.x), static_cast<int>(c.to.y), Screen::dpi());
            ++next_;
            continue;
        case ScriptCommand::Kind::Quit:
            quit_ = true;
            ++next_;
            return;
        }
    }
}

// False only when a requested file could not be produced; error_ then holds the script name, line,
// reason and path.
bool ScriptPlayer::AfterFrame() {
    if (!afterFrame_) return true;
    // Copied before the reset destroys the stored command. Clearing it first means that a failed
    // request is not tried again on the next frame.
    const ScriptCommand c = *afterFrame_;
    afterFrame_.reset();
    std::string why;
    if (c.kind == ScriptCommand::Kind::Screenshot) {
        if (!screenshot) {
            why = "no screenshots on this platform";
        } else if (!screenshot(c.path, why)) {
            if (why.empty()) why = "could not write the screenshot";
        } else {
            Log::Info("Screenshot written to " + c.path);
            return true;
        }
    } else {
        std::ofstream out(c.path, std::ios::binary | std::ios::trunc);
        // Without a state function the file holds an empty JSON object.
        out << (state ? state() : std::string("{}")) << "\n";
        if (out.good()) return true;
        why = "cannot write the state file";
    }
    error_ = name_ + ":" + std::to_string(c.line) + ": " + why + " (" + c.path + ")";
    Log::Error(error_);
    return false;
}

} // namespace engine
