/*
 * Opens one display backend, chosen by environment, and routes message boxes, beeps and GDI
 * flushes to it through hooks that StartDisplay installs and StopDisplay removes. DisplayIdle is
 * the pump: it advances the MCI devices, lets the backend deliver input, then presents. The
 * headless backend takes its input from g_script, at most one step a poll, so a script moves on
 * only while the program keeps looking for messages. Script steps, tests and the headless message
 * box share the answer queue and the record of shown boxes.
 */
#include "platform/win32/display.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/shell/file_dialogs.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"
#include "platform/winmm/mci.h"

namespace win32 {

namespace {

const DisplayBackend* g_display = nullptr;
// Tick of the last present. Flushes and idle passes share it, so the rate limit holds for both
// together.
DWORD g_lastPresent = 0;

// ---- Headless ----------------------------------------------------------------------------

std::deque<int> g_answers;
std::vector<ShownMessageBox> g_shown;
int g_beeps = 0;

// Steps before `next` have been taken. `dueAt` is the tick before which nothing more runs, whether
// that is the next step or the next attempt to close the program.
struct Script {
    std::vector<std::string> steps;
    size_t next = 0;
    DWORD dueAt = 0;
    bool loaded = false;
    bool wholeRun = false;  // from KV3_HEADLESS_SCRIPT: the program ends with it
    bool ended = false;
} g_script;

// Gives the virtual key code, or 0 for an unknown name. "F5" becomes VK_F1 + 4, while "F13" is out
// of range, falls through to the table and ends as 0.
int KeyCode(const std::string& name) {
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return std::toupper(static_cast<unsigned char>(name[0]));
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f') && std::isdigit(static_cast<unsigned char>(name[1]))) {
        int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12) return VK_F1 + n - 1;
    }
    static const std::pair<const char*, int> names[] = {
        {"Backspace", VK_BACK}, {"Escape", VK_ESCAPE}, {"Enter", VK_RETURN}, {"Space", VK_SPACE},
        {"Tab", VK_TAB}, {"Left", VK_LEFT}, {"Right", VK_RIGHT}, {"Up", VK_UP}, {"Down", VK_DOWN},
        {"Delete", VK_DELETE}, {"Home", VK_HOME}, {"End", VK_END}, {"Keypad+", VK_ADD},
        {"Keypad-", VK_SUBTRACT}};
    for (auto& [text, code] : names)
        if (name == text) return code;
    return 0;
}

// The modifier key of "Ctrl", "Alt" or "Shift", or 0.
int ModifierKey(const std::string& name) {
    if (name == "Ctrl") return VK_CONTROL;
    if (name == "Alt") return VK_MENU;
    if (name == "Shift") return VK_SHIFT;
    return 0;
}

// Only one modifier prefix is taken off, so "Ctrl+Shift+A" leaves "Shift+A", which KeyCode does
// not know, and nothing is injected.
void PressKey(const std::string& chord) {
    std::string name = chord;
    int modifier = 0;
    if (name.rfind("Ctrl+", 0) == 0) modifier = VK_CONTROL, name.erase(0, 5);
    else if (name.rfind("Alt+", 0) == 0) modifier = VK_MENU, name.erase(0, 4);
    else if (name.rfind("Shift+", 0) == 0) modifier = VK_SHIFT, name.erase(0, 6);
    int vk = KeyCode(name);
    if (!vk) {
        std::fprintf(stderr, "headless script: unknown key %s\n", chord.c_str());
        return;
    }
    char typed = 0;
    // Ctrl and Alt chords carry no character. A plain A key types 'a' (65 - 65 + 97) and Shift+A
    // types 'A'.
    if (!modifier || modifier == VK_SHIFT) {
        if (vk >= 'A' && vk <= 'Z') typed = static_cast<char>(modifier ? vk : vk - 'A' + 'a');
        else if (vk >= '0' && vk <= '9') typed = static_cast<char>(vk);
        else if (vk == VK_SPACE) typed = ' ';
        else if (vk == VK_RETURN) typed = '\r';
        else if (vk == VK_BACK) typed = '\b';
    }
    // The modifier goes down first and comes up last, so that the key arrives while it is held.
    if (modifier) InjectKey(modifier, true, 0);
    InjectKey(vk, true, typed);
    InjectKey(vk, false, 0);
    if (modifier) InjectKey(modifier, false, 0);
}

// A whole run's script, once done and its last wait passed, closes the program as its user
// would; nobody is left to give it input. A modal window open at the end closes first, so the
// closing goes on, a close every quarter second, until the program has ended.
void EndWholeRun(DWORD now) {
    if (!g_script.wholeRun) return;
    if (g_script.ended && static_cast<int32_t>(now - g_script.dueAt) < 0) return;
    g_script.ended = true;
    // Moving the due time makes RunScriptStep return early until the quarter second is over, which
    // leaves a closing window time to finish before the next close.
    g_script.dueAt = now + 250;
    if (HWND active = GetActiveWindow())
        PostMessage(active, WM_SYSCOMMAND, SC_CLOSE, 0);
    else
        PostQuitMessage(0);
}

// Runs the next step of the script when it is due.
void RunScriptStep() {
    if (!g_script.loaded) return;
    DWORD now = GetTickCount();
    // The signed difference stays right when the tick count wraps: with now at 5 and dueAt at
    // 0xFFFFFFF0 it is 21, so the step is due.
    if (static_cast<int32_t>(now - g_script.dueAt) < 0) return;
    if (g_script.next >= g_script.steps.size()) {
        EndWholeRun(now);
        return;
    }
    // The step is copied and counted, and the next due time set, before it runs, so a poll made
    // meanwhile cannot take the same step twice.
    std::string line = g_script.steps[g_script.next++];
    g_script.dueAt = now + 40;
    char verb[32] = "";
    int x = 0, y = 0;
    std::sscanf(line.c_str(), "%31s", verb);
    // Skips the verb and exactly one separator, keeping further blanks as part of the text. The
    // loader has cut leading blanks, so the verb starts at offset 0.
    std::string rest = line.size() > std::strlen(verb) ? line.substr(std::strlen(verb) + 1) : "";
    std::string v = verb;
    POINT at{0, 0};
    GetCursorPos(&at);
    if ((v == "move" || v == "down" || v == "up" || v == "click") && std::sscanf(rest.c_str(), "%d %d", &x, &y) == 2) {
        // A move keeps the button as it is, so moves between a `down` and an `up` drag.
        bool left = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
        if (v == "move") InjectMouse(x, y, left, false);
        if (v == "down" || v == "click") InjectMouse(x, y, true, false);
        if (v == "up" || v == "click") InjectMouse(x, y, false, false);
    } else if (int x2 = 0, y2 = 0; v == "drag" && std::sscanf(rest.c_str(), "%d %d %d %d", &x, &y, &x2, &y2) == 4) {
        // Press, move and release queued together: no idle pass between them re-delivers the
        // pointer, so what the drag does is the same however fast the program draws.
        InjectMouse(x, y, true, false);
        InjectMouse(x2, y2, true, false);
        InjectMouse(x2, y2, false, false);
    } else if (v == "key") {
        PressKey(rest);
    } else if (v == "type") {
        for (char c : rest) {
            // A letter's key code is that of its capital, while the character keeps its case: 'a'
            // is sent as code 65 with 'a'.
            int vk = std::isalpha(static_cast<unsigned char>(c)) ? std::toupper(static_cast<unsigned char>(c))
                                                                   : static_cast<unsigned char>(c);
            InjectKey(vk, true, c);
            InjectKey(vk, false, 0);
        }
    } else if (v == "wait") {
        // Replaces the 40 ms set above instead of adding to it: `wait 500` makes the next step due
        // 500 ms from now.
        g_script.dueAt = now + static_cast<DWORD>(std::atoi(rest.c_str()));
    } else if (v == "screenshot") {
        WriteScreenPng(rest.c_str());
    } else if (v == "answer") {
        g_answers.push_back(std::atoi(rest.c_str()));
    } else if ((v == "hold" || v == "release") && ModifierKey(rest)) {
        // A name that is no modifier fails the condition and ends in the error branch.
        InjectKey(ModifierKey(rest), v == "hold", 0);
    } else if (v == "file" && !rest.empty()) {
        HeadlessQueueFileDialogAnswer(rest == "cancel" ? std::nullopt : std::optional<std::string>(rest));
    } else {
        std::fprintf(stderr, "headless script: cannot read \"%s\"\n", line.c_str());
        // Known verbs with bad arguments come here too, such as `move 10` with one number. Jumping
        // to the end drops the remaining steps and makes HeadlessScriptDone true.
        g_script.next = g_script.steps.size();
        if (g_script.wholeRun) {
            g_script.ended = true;
            PostQuitMessage(1);
        }
    }
}

// The size is ignored, since drawing goes to the memory surface anyway. A script that is already
// loaded is kept, and a script file that cannot be read makes StartDisplay fail.
bool HeadlessOpen(int, int) {
    const char* script = std::getenv("KV3_HEADLESS_SCRIPT");
    if (!script || !*script || g_script.loaded) return true;
    if (!HeadlessLoadScript(script)) {
        std::fprintf(stderr, "headless script: cannot read %s\n", script);
        return false;
    }
    // Must follow the load, which resets the whole of g_script. Scripts loaded directly by a test
    // leave this false and so do not end the program.
    g_script.wholeRun = true;
    return true;
}
void HeadlessClose() {}
void HeadlessPoll() { RunScriptStep(); }
void HeadlessPresent() {}
void HeadlessTitle(const char*) {}
void HeadlessCursor(const ImageTemplate*) {}
void HeadlessBeep(UINT) { ++g_beeps; }

// Records the box and returns at once, so a modal question never blocks a run without a user.
int HeadlessMessageBox(const char* text, const char* caption, UINT type) {
    g_shown.push_back({caption ? caption : "", text ? text : "", type});
    // A program run from a test tells it what it showed.
    if (const char* echo = std::getenv("KV3_HEADLESS_ECHO"); echo && *echo == '1') {
        std::printf("message box: %s: %s\n", caption ? caption : "", text ? text : "");
        std::fflush(stdout);
    }
    if (g_answers.empty()) return IDOK;
    int answer = g_answers.front();
    g_answers.pop_front();
    return answer;
}

// Filled by position: the order has to follow the fields of DisplayBackend.
const DisplayBackend kHeadless = {"headless",    HeadlessOpen,   HeadlessClose,
                                  HeadlessPoll,  HeadlessPresent, HeadlessTitle,
                                  HeadlessCursor, HeadlessBeep,  HeadlessMessageBox};

int BoxThroughDisplay(HWND, const char* text, const char* caption, UINT type) {
    return g_display ? g_display->messageBox(text, caption, type) : IDOK;
}

void BeepThroughDisplay(UINT type) {
    if (g_display) g_display->beep(type);
}

// At most 60 times a second, however often the drawing flushes.
void PresentSoon() {
    if (!g_display) return;
    DWORD now = GetTickCount();
    // Unsigned subtraction survives the wrap of the tick count. After a present at 1000, a call at
    // 1015 is dropped and one at 1016 shows the screen; a dropped flush is made up for by a later
    // idle pass.
    if (now - g_lastPresent < 16) return;
    g_lastPresent = now;
    g_display->present();
}

}  // namespace

const DisplayBackend* HeadlessBackend() { return &kHeadless; }

bool StartDisplay() {
    if (g_display) return true;
    const char* choice = std::getenv("KV3_BACKEND");
    const DisplayBackend* backend = nullptr;
    if (!choice || !*choice) {
        // Only the presence of the variables counts here; whether a display answers is found out
        // by open().
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
            std::fprintf(stderr,
                         "no display: set DISPLAY, or KV3_BACKEND=headless to run without one\n");
            return false;
        }
        backend = SdlBackend();
    } else if (std::strcmp(choice, "sdl") == 0) {
        backend = SdlBackend();
    } else if (std::strcmp(choice, "headless") == 0) {
        backend = &kHeadless;
    } else {
        std::fprintf(stderr, "KV3_BACKEND=%s: it is headless or sdl\n", choice);
        return false;
    }
    ScreenSurface screen = GetScreenSurface();
    if (!backend || !backend->open(screen.width, screen.height)) {
        // The headless backend has already printed its own reason.
        if (backend != &kHeadless)
            std::fprintf(stderr, "cannot open a window: no display reachable\n");
        return false;
    }
    // Nothing is stored or hooked until open() has succeeded, so after a failure StartDisplay can
    // be called again.
    g_display = backend;
    SetScreenSize(screen.width, screen.height);
    SetMessageBoxHandler(BoxThroughDisplay);
    SetBeepHandler(BeepThroughDisplay);
    SetGdiFlushHook(PresentSoon);
    return true;
}

void StopDisplay() {
    if (!g_display) return;
    g_display->close();
    g_display = nullptr;
    SetGdiFlushHook(nullptr);
    SetMessageBoxHandler(nullptr);
    SetBeepHandler(nullptr);
}

const DisplayBackend* CurrentDisplay() { return g_display; }

void DisplayIdle() {
    // Runs before the display check, so MCI devices advance even when no display was started.
    AdvanceMciDevices();
    if (!g_display) return;
    g_display->poll();
    PresentSoon();
}

// Replaces whatever is queued, whereas a script's `answer` step adds to the end.
void HeadlessAnswerMessageBoxes(const std::vector<int>& answers) {
    g_answers.assign(answers.begin(), answers.end());
}

std::vector<ShownMessageBox> HeadlessShownMessageBoxes() { return g_shown; }

// Answers still queued are kept.
void HeadlessClearShown() {
    g_shown.clear();
    g_beeps = 0;
}

int HeadlessBeepCount() { return g_beeps; }

bool HeadlessLoadScript(const char* linuxPath) {
    FILE* f = std::fopen(linuxPath, "re");
    if (!f) return false;
    // Reached only once the file is open, so a missing file leaves the current script as it was.
    g_script = {};
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == '#') continue;
        g_script.steps.push_back(text.substr(start));
    }
    std::fclose(f);
    g_script.loaded = true;
    // Makes the first step due at the next poll.
    g_script.dueAt = GetTickCount();
    return true;
}

// True without a script, and as soon as the last step is taken, even if that step was a `wait`
// still running.
bool HeadlessScriptDone() { return !g_script.loaded || g_script.next >= g_script.steps.size(); }

}  // namespace win32
