// A headless run's script turned into the commands that give its steps to a real window.
#include "station/tests/real_window_script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The commands between the steps: the headless run's 40 ms.
std::string Commands(std::initializer_list<const char*> lines) {
    std::string commands;
    // The pause follows the last step too, as in Translate, so each string passed in stands for
    // one whole step, even when that step's command runs over several lines.
    for (const char* line : lines) commands += std::string(line) + "\nsleep 0.04\n";
    return commands;
}

TEST(RealWindowScript, EachStepBecomesTheXCommandsThatDoIt) {
    struct Case {
        const char* step;
        // Owned as a string, since the value Commands returns is a temporary that a plain pointer
        // would outlive.
        std::string commands;
    };
    // The last script has three lines: the comment and the blanks shrink to nothing and are
    // skipped, and "wait 0 # and another" is cut at the hash and trimmed to "wait 0", so a single
    // sleep comes out.
    const Case cases[] = {
        {"move 10 20", Commands({"xdotool mousemove 10 20"})},
        {"down 5 6", Commands({"xdotool mousemove 5 6 mousedown 1"})},
        {"up 7 8", Commands({"xdotool mousemove 7 8 mouseup 1"})},
        {"click 613 10", Commands({"xdotool mousemove 613 10 click 1"})},
        {"drag 551 150 88 150", Commands({"xdotool mousemove 551 150 mousedown 1 mousemove 88 150 mouseup 1"})},
        {"key Escape", Commands({"xdotool key Escape"})},
        {"key A", Commands({"xdotool key a"})},
        {"key 7", Commands({"xdotool key 7"})},
        {"key F12", Commands({"xdotool key F12"})},
        {"key Enter", Commands({"xdotool key Return"})},
        {"key Backspace", Commands({"xdotool key BackSpace"})},
        {"key Keypad+", Commands({"xdotool key KP_Add"})},
        {"key Keypad-", Commands({"xdotool key KP_Subtract"})},
        {"key Ctrl+W", Commands({"xdotool key ctrl+w"})},
        {"key Alt+F4", Commands({"xdotool key alt+F4"})},
        {"key Shift+Tab", Commands({"xdotool key shift+Tab"})},
        {"hold Alt", Commands({"xdotool keydown alt"})},
        {"release Ctrl", Commands({"xdotool keyup ctrl"})},
        {"hold Shift", Commands({"xdotool keydown shift"})},
        {"type it's D:", Commands({"xdotool type -- 'it'\\''s D:'"})},
        {"wait 1500", Commands({"sleep 1.500"})},
        {"wait 40", Commands({"sleep 0.040"})},
        {"screenshot /tmp/a b.png", Commands({"xdotool mousemove 320 470\nsleep 0.3\nimport -window root '/tmp/a b.png'"})},
        {"# a comment\n\n  \nwait 0 # and another", Commands({"sleep 0.000"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        real_window::Translation t = real_window::Translate(c.step);
        EXPECT_EQ(t.error, "");
        EXPECT_EQ(t.commands, c.commands);
    }
}

TEST(RealWindowScript, AFileDialogsAnswerIsTypedOnceTheNextClickHasOpenedIt) {
    real_window::Translation saved = real_window::Translate("file /tmp/x-1.kvs\nclick 85 45\nwait 100\n");
    EXPECT_EQ(saved.error, "");
    // The file step emits nothing itself, not even a pause. Its answer becomes part of the click's
    // command, so one 40 ms pause follows Return and none falls between the typing lines.
    EXPECT_EQ(saved.commands, Commands({"xdotool mousemove 85 45 click 1\nsleep 1.5\n"
                                        "xdotool key --repeat 200 --delay 2 BackSpace\n"
                                        "xdotool type --delay 30 -- '/tmp/x-1.kvs'\nxdotool key Return",
                                        "sleep 0.100"}));
    // The answer is kept across other steps until a click uses it, so the wait comes out first and
    // unchanged.
    real_window::Translation cancelled = real_window::Translate("file cancel\nwait 5\nclick 85 28\n");
    EXPECT_EQ(cancelled.commands,
              Commands({"sleep 0.005", "xdotool mousemove 85 28 click 1\nsleep 1.5\nxdotool key Escape"}));
    // An answer still held when the script ends is reported.
    EXPECT_EQ(real_window::Translate("file /tmp/x\n").error, "file /tmp/x (no click opens its dialog)");
}

// A step a real window has no equivalent for, or one the headless run could not read either,
// is named and the commands stop before it.
TEST(RealWindowScript, AStepWithoutAnEquivalentIsNamed) {
    // Each fails its own check: "click 10" yields one number of two, "click 1 2 3" leaves a
    // character over, F13 is past F12, "Ctrl+" has no key after its prefix, and "wait soon" stops
    // strtol at the first letter.
    for (const char* step : {"answer 2", "key Hyper", "key F13", "key Ctrl+", "hold Meta", "click 10", "click 1 2 3",
                             "wait soon", "wait -5", "type", "screenshot", "file", "jump 1 2"}) {
        SCOPED_TRACE(step);
        // The click before the bad step must be kept and the one after it must not appear, because
        // Translate returns at the first step it can't turn into a command.
        real_window::Translation t = real_window::Translate(std::string("click 1 1\n") + step + "\nclick 2 2\n");
        EXPECT_EQ(t.error, step);
        EXPECT_EQ(t.commands, Commands({"xdotool mousemove 1 1 click 1"}));
    }
}

}  // namespace
