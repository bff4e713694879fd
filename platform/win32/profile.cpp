// Profile (INI) strings. Every write produces a complete new file beside the old one and
// renames it over it, so a crash or a full disk leaves the old file whole.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/kernel.h"

namespace win32 {

namespace {

// Lines are held without their endings, comments and blank ones included, so that Save can write
// back what a change did not touch. One CRLF line sets crlf, and Save then ends all lines that
// way.
struct IniFile {
    std::vector<std::string> lines;
    bool crlf = false;
};

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A bare name belongs to the Windows directory, and null means win.ini there. A name with either
// slash is taken as a path.
std::string ProfilePath(const char* file) {
    std::string name = file ? file : "win.ini";
    if (name.find_first_of("\\/") == std::string::npos) {
        char folder[260];
        GetWindowsDirectory(folder, sizeof folder);
        name = std::string(folder) + "\\" + name;
    }
    return LinuxPath(name.c_str());
}

// A file that cannot be opened gives an empty IniFile, so reading finds nothing and writing starts
// a new file. "a\r\nb\n" loads as the two lines a and b with crlf set; the final newline adds no
// empty line.
IniFile Load(const std::string& path) {
    IniFile ini;
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) return ini;
    std::string all;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) all.append(chunk, n);
    std::fclose(f);
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(pos, end - pos);
        if (line.ends_with('\r')) {
            line.pop_back();
            ini.crlf = true;
        }
        ini.lines.push_back(line);
        pos = end + 1;
    }
    return ini;
}

// The section name of a "[name]" line.
std::optional<std::string> SectionOf(const std::string& line) {
    std::string text = Trim(line);
    if (!text.starts_with('[')) return std::nullopt;
    size_t close = text.find(']');
    // Text after the bracket is ignored, and without a closing bracket the rest of the line is the
    // name: "[Main" gives "Main".
    return Trim(text.substr(1, (close == std::string::npos ? text.size() : close) - 1));
}

// Comments, headers and lines without an equals sign have no key, so a search passes over them.
std::optional<std::string> KeyOf(const std::string& line) {
    std::string text = Trim(line);
    if (text.empty() || text[0] == ';' || text[0] == '[') return std::nullopt;
    size_t equals = text.find('=');
    if (equals == std::string::npos) return std::nullopt;
    return Trim(text.substr(0, equals));
}

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Index of the section header, or -1; `end` receives the index after its last line.
long FindSection(const IniFile& ini, const char* section, size_t& end) {
    // The first section of that name wins, and any following header ends it. For the lines [A],
    // x=1, [B], section A gives 0 with end at 2. When nothing matches, end is the line count.
    long start = -1;
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        auto name = SectionOf(ini.lines[i]);
        if (!name) continue;
        if (start >= 0) {
            end = i;
            return start;
        }
        if (SameName(*name, section)) start = static_cast<long>(i);
    }
    end = ini.lines.size();
    return start;
}

// Searches from the line after the header up to, but not including, end; of duplicate keys the
// first counts.
long FindKey(const IniFile& ini, long section, size_t end, const char* key) {
    for (size_t i = section + 1; i < end; ++i) {
        auto name = KeyOf(ini.lines[i]);
        if (name && SameName(*name, key)) return static_cast<long>(i);
    }
    return -1;
}

// Creates the folders above the file, outermost first: "/a/b/c.ini" makes "/a" and "/a/b". The
// search starts at 1 to skip the root, and an existing folder is no failure.
bool MakeFolders(const std::string& path) {
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        std::string folder = path.substr(0, pos);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool Save(const std::string& path, const IniFile& ini) {
    if (path.empty() || !MakeFolders(path)) return false;
    // The temporary file lies in the same folder because rename cannot move a file between file
    // systems.
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    std::string text;
    for (const auto& line : ini.lines) text += line + (ini.crlf ? "\r\n" : "\n");
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        // write may take just part of the text, so the loop goes on from what was written; an
        // interrupted call is repeated.
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // mkstemp creates the file for its owner alone, hence the wider mode. fsync comes before the
    // rename so that the new contents are on disk before they take over the name.
    ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // close stands on the left so that it also runs when an earlier step failed.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

// Reads the file anew at each call, so changes made by others are seen. No value means that the
// section or key is missing, while "key=" gives an empty string.
std::optional<std::string> Lookup(const char* section, const char* key, const char* file) {
    if (!section || !key) return std::nullopt;
    IniFile ini = Load(ProfilePath(file));
    size_t end;
    long start = FindSection(ini, section, end);
    if (start < 0) return std::nullopt;
    long line = FindKey(ini, start, end, key);
    if (line < 0) return std::nullopt;
    const std::string& text = ini.lines[line];
    // The split is at the first equals sign, so "a=b=c" has the value "b=c".
    std::string value = Trim(text.substr(text.find('=') + 1));
    // One pair of quotes is removed, which lets a value keep blanks at its ends. The length test
    // stops a lone quote from counting as both.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

// Returns the characters copied without the terminator. A value that does not fit is cut: "abcdef"
// with size 4 gives "abc" and 3.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* fallback,
                              char* out, DWORD size, const char* file) {
    if (!out || size == 0) return 0;
    std::string value = Lookup(section, key, file).value_or(fallback ? Trim(fallback) : "");
    size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

// The fallback serves just for a missing key. A key that is present goes through strtol, so "12px"
// gives 12, and text without a leading number gives 0.
UINT GetPrivateProfileInt(const char* section, const char* key, int fallback, const char* file) {
    auto value = Lookup(section, key, file);
    if (!value) return static_cast<UINT>(fallback);
    return static_cast<UINT>(static_cast<int>(std::strtol(value->c_str(), nullptr, 10)));
}

// A null key removes the section and a null value removes the key. The whole file is loaded,
// changed in memory and saved.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
    if (!section) return FALSE;
    std::string path = ProfilePath(file);
    IniFile ini = Load(path);
    size_t end;
    long start = FindSection(ini, section, end);
    if (!key) {  // no key: the whole section goes
        if (start >= 0) ini.lines.erase(ini.lines.begin() + start, ini.lines.begin() + end);
        return Save(path, ini);
    }
    if (start < 0) {
        // There is nothing to remove from a missing section, so the file is not written.
        if (!value) return TRUE;
        if (!ini.lines.empty() && !Trim(ini.lines.back()).empty()) ini.lines.push_back("");
        std::string header = "[";
        header.append(section).append("]");
        ini.lines.push_back(header);
        start = static_cast<long>(ini.lines.size()) - 1;
        end = ini.lines.size();
    }
    long line = FindKey(ini, start, end, key);
    if (!value) {
        if (line >= 0) ini.lines.erase(ini.lines.begin() + line);
    } else if (line >= 0) {
        ini.lines[line] = std::string(key) + "=" + value;
    } else {
        // After the section's last non-blank line.
        size_t at = end;
        while (at > static_cast<size_t>(start + 1) && Trim(ini.lines[at - 1]).empty()) --at;
        // With [A], x=1, a blank line and [B], end is 3 and at steps back to 2, so the new key
        // follows x=1 and the blank line still separates the sections.
        ini.lines.insert(ini.lines.begin() + at, std::string(key) + "=" + value);
    }
    return Save(path, ini);
}

}  // namespace win32
