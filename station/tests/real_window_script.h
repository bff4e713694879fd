// A headless run's script of a user's steps turned into the shell commands that give the same
// steps to a real window through the X server: xdotool moves the pointer and presses the keys,
// ImageMagick's import takes the screenshots.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace real_window {

// `text` as one shell word.
inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The X key name of a script's key name (a chord with Ctrl+, Alt+ or Shift+ keeps it), or
// empty when the script knows no such key.
inline std::string KeyName(const std::string& chord) {
    std::string name = chord, modifier;
    for (auto [prefix, x] : {std::pair{"Ctrl+", "ctrl+"}, {"Alt+", "alt+"}, {"Shift+", "shift+"}})
        if (name.rfind(prefix, 0) == 0) {
            modifier = x;
            name.erase(0, std::string(prefix).size());
            break;
        }
    std::string key;
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        key = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(name[0]))));
    else if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f') &&
             name.find_first_not_of("0123456789", 1) == std::string::npos && std::atoi(name.c_str() + 1) >= 1 &&
             std::atoi(name.c_str() + 1) <= 12)
        key = "F" + std::to_string(std::atoi(name.c_str() + 1));
    else
        for (auto [script, x] : {std::pair{"Backspace", "BackSpace"}, {"Escape", "Escape"}, {"Enter", "Return"},
                                 {"Space", "space"}, {"Tab", "Tab"}, {"Left", "Left"}, {"Right", "Right"},
                                 {"Up", "Up"}, {"Down", "Down"}, {"Delete", "Delete"}, {"Home", "Home"},
                                 {"End", "End"}, {"Keypad+", "KP_Add"}, {"Keypad-", "KP_Subtract"}})
            if (name == script) key = x;
    return key.empty() ? "" : modifier + key;
}

struct Translation {
    std::string commands;  // one a line
    std::string error;     // the first step that has no equivalent, when there is one
};

// The commands for `script`. Between steps the headless run waits 40 ms; so do they. A file
// dialog's answer is given once the click after it has opened the dialog: the name field
// emptied, the path typed and Enter pressed, or Escape for cancel. Before a screenshot the
// pointer is taken to `rest`, a spot without a hover effect, so that what is shot does not
// depend on where the last step left it.
inline Translation Translate(const std::string& script, const std::string& rest = "320 470") {
    Translation out;
    std::optional<std::string> fileAnswer;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        size_t space = line.find(' ');
        std::string verb = line.substr(0, space), arg = space == std::string::npos ? "" : line.substr(space + 1);
        int x = 0, y = 0, x2 = 0, y2 = 0;
        char extra = 0;
        bool point = std::sscanf(arg.c_str(), "%d %d %c", &x, &y, &extra) == 2;
        std::string at = std::to_string(x) + " " + std::to_string(y), command;
        std::string modifier = arg == "Ctrl" ? "ctrl" : arg == "Alt" ? "alt" : arg == "Shift" ? "shift" : "";
        char* end = nullptr;
        long ms = std::strtol(arg.c_str(), &end, 10);
        if (point && verb == "move") {
            command = "xdotool mousemove " + at;
        } else if (point && verb == "down") {
            command = "xdotool mousemove " + at + " mousedown 1";
        } else if (point && verb == "up") {
            command = "xdotool mousemove " + at + " mouseup 1";
        } else if (verb == "drag" && std::sscanf(arg.c_str(), "%d %d %d %d %c", &x, &y, &x2, &y2, &extra) == 4) {
            // One command, so that the program finds the press, the move and the release waiting
            // together, as the headless step hands them over.
            command = "xdotool mousemove " + at + " mousedown 1 mousemove " + std::to_string(x2) + " " +
                      std::to_string(y2) + " mouseup 1";
        } else if (point && verb == "click") {
            command = "xdotool mousemove " + at + " click 1";
            if (fileAnswer) {
                command += "\nsleep 1.5\n";
                command += *fileAnswer == "cancel" ? "xdotool key Escape"
                                                   : "xdotool key --repeat 200 --delay 2 BackSpace\nxdotool type --delay 30 -- " +
                                                         Quoted(*fileAnswer) + "\nxdotool key Return";
                fileAnswer.reset();
            }
        } else if (verb == "key" && !KeyName(arg).empty()) {
            command = "xdotool key " + KeyName(arg);
        } else if ((verb == "hold" || verb == "release") && !modifier.empty()) {
            command = std::string("xdotool ") + (verb == "hold" ? "keydown " : "keyup ") + modifier;
        } else if (verb == "type" && !arg.empty()) {
            command = "xdotool type -- " + Quoted(arg);
        } else if (verb == "wait" && !arg.empty() && *end == '\0' && ms >= 0) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(ms) / 1000);
            command = std::string("sleep ") + seconds;
        } else if (verb == "screenshot" && !arg.empty()) {
            command = "xdotool mousemove " + rest + "\nsleep 0.3\nimport -window root " + Quoted(arg);
        } else if (verb == "file" && !arg.empty()) {
            fileAnswer = arg;
            continue;
        } else {
            out.error = line;
            return out;
        }
        out.commands += command + "\nsleep 0.04\n";
    }
    if (fileAnswer) out.error = "file " + *fileAnswer + " (no click opens its dialog)";
    return out;
}

}  // namespace real_window
