// kvrc: compiles a resource script into a C++ source of resource tables that registers
// itself with the platform layer when its module loads.
//
//   kvrc --module NAME [--main] [--include DIR]... --output OUT.cpp [--depfile OUT.d] SCRIPT
//
// The script language (text in UTF-8, stored in the Windows character set):
//   STRINGTABLE { 1000 "Application Error" ... }
//   MENU 100 { POPUP "&File" { MENUITEM "&Print..." 101  SEPARATOR  ... } ... }
//   ACCELERATORS 100 { "H" 201 VIRTKEY CONTROL ... }
//   DIALOG 100 <width> <height> { CAPTION "..." FONT 8 "MS Sans Serif"
//       DEFPUSHBUTTON "OK" 1 x y w h   PUSHBUTTON ...   LTEXT "..." 100 x y w h
//       CTEXT ...   RTEXT ...   EDITTEXT 102 x y w h }
//   RCDATA 300 "file"                 raw bytes of a file
//   CURSOR 1 "file.xpm" <hotX> <hotY>  ICON 1 "file.xpm"
//   DATA <type> <id> "file"           raw bytes of a file as a resource of a numbered type
//   KEYEDSTRINGS <type> <id> { 101 "text" ... }   entries {u16 key, text, 0} in script order
// Files are looked up beside the script, then in each --include folder. '//' starts a comment.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/command_line.h"

namespace {

namespace fs = std::filesystem;

// Where is a script's place, or empty for the command line.
[[noreturn]] void Fail(const std::string& where, const std::string& message) {
    if (where.empty())
        std::fprintf(stderr, "kvrc: %s\n", message.c_str());
    else
        std::fprintf(stderr, "kvrc: %s: %s\n", where.c_str(), message.c_str());
    std::exit(1);
}

struct Token {
    enum Kind { Word, Number, String, Open, Close, End } kind;
    std::string text;
    long value = 0;
    int line = 0;
};

class Lexer {
public:
    Lexer(std::string text, std::string name) : text_(std::move(text)), name_(std::move(name)) {}

    Token Next() {
        Skip();
        Token token{Token::End, "", 0, line_};
        if (pos_ >= text_.size()) return token;
        char c = text_[pos_];
        if (c == '{' || c == '}') {
            ++pos_;
            token.kind = c == '{' ? Token::Open : Token::Close;
            token.text = c;
        } else if (c == '"') {
            token.kind = Token::String;
            token.text = ReadString();
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
            size_t start = pos_++;
            while (pos_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            token.kind = Token::Number;
            token.text = text_.substr(start, pos_ - start);
            char* end;
            token.value = std::strtol(token.text.c_str(), &end, 0);
            if (*end) Fail(Where(), "bad number " + token.text);
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = pos_;
            while (pos_ < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                ++pos_;
            token.kind = Token::Word;
            token.text = text_.substr(start, pos_ - start);
        } else {
            Fail(Where(), std::string("unexpected character '") + c + "'");
        }
        return token;
    }

    std::string Where() const { return name_ + ":" + std::to_string(line_); }

private:
    void Skip() {
        while (pos_ < text_.size()) {
            if (text_[pos_] == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(text_[pos_]))) {
                ++pos_;
            } else if (text_.compare(pos_, 2, "//") == 0) {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    std::string ReadString() {
        std::string out;
        for (++pos_; pos_ < text_.size() && text_[pos_] != '"'; ++pos_) {
            char c = text_[pos_];
            if (c == '\n') Fail(Where(), "line end inside a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++pos_ >= text_.size()) break;
            switch (text_[pos_]) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case '0': out += '\0'; break;
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case 'x': {
                    std::string hex = text_.substr(pos_ + 1, 2);
                    out += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
                    pos_ += 2;
                    break;
                }
                default: Fail(Where(), "unknown escape");
            }
        }
        if (pos_ >= text_.size()) Fail(Where(), "unterminated string");
        ++pos_;
        return out;
    }

    std::string text_, name_;
    size_t pos_ = 0;
    int line_ = 1;
};

// UTF-8 to the Windows character set (Windows-1252).
std::string ToWindows(const std::string& utf8, const std::string& where) {
    static const std::map<uint32_t, uint8_t> high = {
        {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85},
        {0x2020, 0x86}, {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A},
        {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92},
        {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97},
        {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C},
        {0x017E, 0x9E}, {0x0178, 0x9F}};
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<uint8_t>(utf8[i]);
        uint32_t code;
        int extra;
        if (c < 0x80) code = c, extra = 0;
        else if ((c & 0xE0) == 0xC0) code = c & 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0) code = c & 0x0F, extra = 2;
        else Fail(where, "text outside the Windows character set");
        if (i + extra >= utf8.size()) Fail(where, "broken UTF-8");
        for (int k = 1; k <= extra; ++k) code = (code << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        i += extra + 1;
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            out += static_cast<char>(code);
        } else if (auto it = high.find(code); it != high.end()) {
            out += static_cast<char>(it->second);
        } else {
            Fail(where, "text outside the Windows character set");
        }
    }
    return out;
}

std::string Literal(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            out += static_cast<char>(c);
        } else {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        }
    }
    return out + "\"";
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
};

// The XPM subset: one character or more per pixel, colours as #RRGGBB, None, black, white.
Image ReadXpm(const std::string& text, const std::string& where) {
    std::vector<std::string> strings;
    for (size_t pos = text.find('"'); pos != std::string::npos; pos = text.find('"', pos)) {
        size_t end = text.find('"', pos + 1);
        if (end == std::string::npos) Fail(where, "broken XPM");
        strings.push_back(text.substr(pos + 1, end - pos - 1));
        pos = end + 1;
    }
    if (strings.empty()) Fail(where, "no XPM header");
    Image image;
    int colours = 0, perPixel = 0;
    if (std::sscanf(strings[0].c_str(), "%d %d %d %d", &image.width, &image.height, &colours,
                    &perPixel) != 4 || image.width <= 0 || image.height <= 0 || perPixel <= 0 ||
        image.width > 256 || image.height > 256)
        Fail(where, "bad XPM header");
    if (static_cast<int>(strings.size()) < 1 + colours + image.height) Fail(where, "short XPM");
    std::map<std::string, uint32_t> palette;
    for (int i = 1; i <= colours; ++i) {
        const std::string& row = strings[i];
        std::string key = row.substr(0, perPixel);
        std::istringstream rest(row.substr(perPixel));
        std::string kind, value;
        rest >> kind >> value;
        uint32_t argb;
        if (value == "None" || value == "none") argb = 0;
        else if (value == "black") argb = 0xFF000000u;
        else if (value == "white") argb = 0xFFFFFFFFu;
        else if (value.size() == 7 && value[0] == '#')
            argb = 0xFF000000u | static_cast<uint32_t>(std::strtoul(value.c_str() + 1, nullptr, 16));
        else Fail(where, "unknown XPM colour " + value);
        palette[key] = argb;
    }
    for (int y = 0; y < image.height; ++y) {
        const std::string& row = strings[1 + colours + y];
        if (static_cast<int>(row.size()) != image.width * perPixel) Fail(where, "XPM row length");
        for (int x = 0; x < image.width; ++x) {
            auto it = palette.find(row.substr(x * perPixel, perPixel));
            if (it == palette.end()) Fail(where, "XPM pixel without a colour");
            image.argb.push_back(it->second);
        }
    }
    return image;
}

class Compiler {
public:
    Compiler(std::string script, std::vector<std::string> includes)
        : script_(std::move(script)), includes_(std::move(includes)) {}

    void Run(const std::string& module, bool mainProgram) {
        std::ifstream in(script_, std::ios::binary);
        if (!in) Fail(script_, "cannot read");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        lexer_ = std::make_unique<Lexer>(text, script_);
        code_ << "// Generated by kvrc from " << fs::path(script_).filename().string()
              << ". Do not edit.\n#include \"platform/win32/resources.h\"\n\nnamespace {\n"
              << "using namespace win32;\n\n";
        for (Token t = Take(); t.kind != Token::End; t = Take()) {
            if (t.kind != Token::Word) Fail(lexer_->Where(), "expected a resource kind");
            if (t.text == "STRINGTABLE") StringTable();
            else if (t.text == "MENU") Menu();
            else if (t.text == "ACCELERATORS") Accelerators();
            else if (t.text == "DIALOG") Dialog();
            else if (t.text == "RCDATA") RawData();
            else if (t.text == "DATA") TypedData();
            else if (t.text == "KEYEDSTRINGS") KeyedStrings();
            else if (t.text == "CURSOR") Picture("RT_CURSOR", true);
            else if (t.text == "ICON") Picture("RT_ICON", false);
            else Fail(lexer_->Where(), "unknown resource kind " + t.text);
        }
        code_ << "const ResourceEntry kEntries[] = {\n" << entries_.str() << "};\n\n"
              << "const ResourceTable kTable = {\"" << module << "\", "
              << (mainProgram ? "true" : "false")
              << ", kEntries, sizeof kEntries / sizeof kEntries[0]};\n\n"
              << "struct Registrar {\n    Registrar() { RegisterResourceTable(&kTable); }\n"
              << "} registrar;\n\n}  // namespace\n";
    }

    std::string Code() const { return code_.str(); }
    const std::vector<std::string>& Inputs() const { return inputs_; }

private:
    Token Take() { return lexer_->Next(); }

    Token Expect(Token::Kind kind, const char* what) {
        Token t = Take();
        if (t.kind != kind) Fail(lexer_->Where(), std::string("expected ") + what);
        return t;
    }

    long Number() { return Expect(Token::Number, "a number").value; }
    std::string Text() { return ToWindows(Expect(Token::String, "a string").text, lexer_->Where()); }

    long Id() {
        long id = Number();
        if (id < 0 || id > 65535) Fail(lexer_->Where(), "id out of range");
        if (!seen_.insert(kind_ + std::to_string(id)).second)
            Fail(lexer_->Where(), "resource defined twice: " + std::to_string(id));
        return id;
    }

    void Entry(const char* type, long id, const std::string& data, const std::string& size) {
        entries_ << "    {" << type << ", " << id << ", " << data << ", " << size << "},\n";
    }

    std::string FindFile(const std::string& name) {
        std::vector<fs::path> places{fs::path(script_).parent_path() / name};
        for (auto& folder : includes_) places.push_back(fs::path(folder) / name);
        for (auto& place : places) {
            if (fs::is_regular_file(place)) {
                inputs_.push_back(fs::absolute(place).string());
                return place.string();
            }
        }
        Fail(lexer_->Where(), "file not found: " + name);
    }

    std::string ReadFile(const std::string& name) {
        std::ifstream in(FindFile(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    void StringTable() {
        kind_ = "string";
        Expect(Token::Open, "'{'");
        for (Token t = Take(); t.kind != Token::Close; t = Take()) {
            if (t.kind != Token::Number) Fail(lexer_->Where(), "expected a string id");
            if (t.value < 0 || t.value > 65535 || !seen_.insert("string" + t.text).second)
                Fail(lexer_->Where(), "bad or repeated string id " + t.text);
            std::string text = Text();
            std::string name = "kString" + t.text;
            code_ << "const char " << name << "[] = " << Literal(text) << ";\n";
            Entry("RT_STRING", t.value, name, std::to_string(text.size()));
        }
        code_ << "\n";
    }

    struct MenuItem {
        std::string flags, text;
        long id;
    };

    // Items of one menu level, flattened as the templates are; the last gets MF_END.
    void MenuItems(std::vector<MenuItem>& items) {
        Expect(Token::Open, "'{'");
        size_t last = std::string::npos;
        for (Token t = Take(); t.kind != Token::Close; t = Take()) {
            if (t.kind != Token::Word) Fail(lexer_->Where(), "expected a menu item");
            last = items.size();
            if (t.text == "POPUP") {
                items.push_back({"MF_POPUP", Literal(Text()), 0});
                MenuItems(items);
            } else if (t.text == "MENUITEM") {
                std::string text = Literal(Text());
                items.push_back({"MF_STRING", text, Number()});
            } else if (t.text == "SEPARATOR") {
                items.push_back({"MF_SEPARATOR", "nullptr", 0});
            } else {
                Fail(lexer_->Where(), "unknown menu item " + t.text);
            }
        }
        if (last == std::string::npos) Fail(lexer_->Where(), "empty menu");
        items[last].flags = "MF_END | " + items[last].flags;
    }

    void Menu() {
        kind_ = "menu";
        long id = Id();
        std::vector<MenuItem> items;
        MenuItems(items);
        std::string name = "kMenu" + std::to_string(id);
        code_ << "const MenuItemTemplate " << name << "[] = {\n";
        for (const auto& item : items)
            code_ << "    {" << item.flags << ", " << item.id << ", " << item.text << "},\n";
        code_ << "};\n\n";
        Entry("RT_MENU", id, name, std::to_string(items.size()));
    }

    void Accelerators() {
        kind_ = "accelerators";
        long id = Id();
        Expect(Token::Open, "'{'");
        std::string name = "kAccel" + std::to_string(id);
        code_ << "const AccelTemplate " << name << "[] = {\n";
        int count = 0;
        Token t = Take();
        while (t.kind != Token::Close) {
            long key;
            if (t.kind == Token::String && t.text.size() == 1) key = static_cast<unsigned char>(t.text[0]);
            else if (t.kind == Token::Number) key = t.value;
            else Fail(lexer_->Where(), "expected a key");
            long command = Number();
            std::string flags = "0";
            for (t = Take(); t.kind == Token::Word; t = Take()) {
                static const std::map<std::string, std::string> names = {
                    {"VIRTKEY", "FVIRTKEY"}, {"CONTROL", "FCONTROL"}, {"SHIFT", "FSHIFT"},
                    {"ALT", "FALT"}};
                auto it = names.find(t.text);
                if (it == names.end()) Fail(lexer_->Where(), "unknown accelerator flag " + t.text);
                flags += " | " + it->second;
            }
            code_ << "    {" << flags << ", " << key << ", " << command << "},\n";
            ++count;
        }
        code_ << "};\n\n";
        Entry("RT_ACCELERATOR", id, name, std::to_string(count));
    }

    void Dialog() {
        kind_ = "dialog";
        long id = Id();
        long width = Number(), height = Number();
        Expect(Token::Open, "'{'");
        std::string caption = "nullptr", face = "\"MS Sans Serif\"";
        long points = 8;
        std::ostringstream items;
        int count = 0;
        static const std::map<std::string, std::string> kinds = {
            {"DEFPUSHBUTTON", "DLG_DEFPUSHBUTTON"}, {"PUSHBUTTON", "DLG_PUSHBUTTON"},
            {"LTEXT", "DLG_LTEXT"}, {"CTEXT", "DLG_CTEXT"}, {"RTEXT", "DLG_RTEXT"},
            {"EDITTEXT", "DLG_EDITTEXT"}};
        for (Token t = Take(); t.kind != Token::Close; t = Take()) {
            if (t.kind != Token::Word) Fail(lexer_->Where(), "expected a dialog item");
            if (t.text == "CAPTION") {
                caption = Literal(Text());
            } else if (t.text == "FONT") {
                points = Number();
                face = Literal(Text());
            } else if (auto it = kinds.find(t.text); it != kinds.end()) {
                std::string text = t.text == "EDITTEXT" ? "\"\"" : Literal(Text());
                long item = Number();
                long x = Number(), y = Number(), w = Number(), h = Number();
                items << "    {" << it->second << ", " << item << ", " << text << ", " << x << ", "
                      << y << ", " << w << ", " << h << "},\n";
                ++count;
            } else {
                Fail(lexer_->Where(), "unknown dialog item " + t.text);
            }
        }
        std::string name = "kDialog" + std::to_string(id);
        code_ << "const DialogItemTemplate " << name << "Items[] = {\n" << items.str() << "};\n"
              << "const DialogTemplate " << name << " = {" << caption << ", " << face << ", "
              << points << ", " << width << ", " << height << ", " << count << ", " << name
              << "Items};\n\n";
        Entry("RT_DIALOG", id, "&" + name, std::to_string(count));
    }

    void RawData() {
        kind_ = "rcdata";
        long id = Id();
        std::string bytes = ReadFile(Expect(Token::String, "a file name").text);
        std::string name = "kData" + std::to_string(id);
        code_ << "alignas(8) const unsigned char " << name << "[] = {";
        for (size_t i = 0; i < bytes.size(); ++i)
            code_ << (i % 16 ? " " : "\n    ") << static_cast<int>(static_cast<unsigned char>(bytes[i])) << ",";
        if (bytes.empty()) code_ << "0";
        code_ << "\n};\n\n";
        Entry("RT_RCDATA", id, name, std::to_string(bytes.size()));
    }

    long TypeNumber() {
        long type = Number();
        if (type < 1 || type > 65535) Fail(lexer_->Where(), "type out of range");
        kind_ = "type" + std::to_string(type) + ":";
        return type;
    }

    void Bytes(long type, long id, const std::string& bytes) {
        std::string name = "kData" + std::to_string(type) + "_" + std::to_string(id);
        code_ << "alignas(8) const unsigned char " << name << "[] = {";
        for (size_t i = 0; i < bytes.size(); ++i)
            code_ << (i % 16 ? " " : "\n    ") << static_cast<int>(static_cast<unsigned char>(bytes[i])) << ",";
        if (bytes.empty()) code_ << "0";
        code_ << "\n};\n\n";
        Entry(std::to_string(type).c_str(), id, name, std::to_string(bytes.size()));
    }

    void TypedData() {
        long type = TypeNumber();
        long id = Id();
        Bytes(type, id, ReadFile(Expect(Token::String, "a file name").text));
    }

    void KeyedStrings() {
        long type = TypeNumber();
        long id = Id();
        Expect(Token::Open, "'{'");
        std::string bytes;
        for (Token t = Take(); t.kind != Token::Close; t = Take()) {
            if (t.kind != Token::Number || t.value < 0 || t.value > 65535)
                Fail(lexer_->Where(), "expected a key from 0 to 65535");
            std::string text = Text();
            if (text.find('\0') != std::string::npos) Fail(lexer_->Where(), "a zero inside a text");
            bytes += static_cast<char>(t.value & 0xFF);
            bytes += static_cast<char>(t.value >> 8);
            bytes += text;
            bytes += '\0';
        }
        if (bytes.size() > 65534) Fail(lexer_->Where(), "keyed strings above 65534 bytes");
        Bytes(type, id, bytes);
    }

    void Picture(const char* type, bool cursor) {
        kind_ = type;
        long id = Id();
        std::string file = Expect(Token::String, "a file name").text;
        long hotX = cursor ? Number() : 0, hotY = cursor ? Number() : 0;
        Image image = ReadXpm(ReadFile(file), file);
        if (hotX < 0 || hotY < 0 || hotX >= image.width || hotY >= image.height)
            Fail(lexer_->Where(), "hot spot outside the picture");
        std::string name = std::string(cursor ? "kCursor" : "kIcon") + std::to_string(id);
        code_ << "const uint32_t " << name << "Pixels[] = {";
        for (size_t i = 0; i < image.argb.size(); ++i) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08Xu,", image.argb[i]);
            code_ << (i % 8 ? " " : "\n    ") << hex;
        }
        code_ << "\n};\nconst ImageTemplate " << name << " = {" << image.width << ", "
              << image.height << ", " << hotX << ", " << hotY << ", " << name << "Pixels};\n\n";
        Entry(type, id, "&" + name, "1");
    }

    std::string script_;
    std::vector<std::string> includes_;
    std::unique_ptr<Lexer> lexer_;
    std::ostringstream code_, entries_;
    std::vector<std::string> inputs_;
    std::set<std::string> seen_;
    std::string kind_;
};

}  // namespace

const char kUsage[] =
    "usage: kvrc --module NAME [--main] [--include DIR]... --output OUT.cpp [--depfile OUT.d] "
    "SCRIPT";

int main(int argc, char** argv) {
    if (tools::AsksForHelp(argc, argv)) {
        std::printf("%s\n", kUsage);
        return 0;
    }
    std::string module, output, depfile, script;
    bool mainProgram = false;
    std::vector<std::string> includes;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc || tools::LooksLikeOption(argv[i + 1]))
                Fail("", arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--module") module = value();
        else if (arg == "--main") mainProgram = true;
        else if (arg == "--include") includes.push_back(value());
        else if (arg == "--output") output = value();
        else if (arg == "--depfile") depfile = value();
        else if (tools::LooksLikeOption(argv[i]))
            Fail("", "unknown option " + arg + "\n" + kUsage);
        else script = arg;
    }
    if (module.empty() || output.empty() || script.empty()) Fail("", kUsage);
    Compiler compiler(script, includes);
    compiler.Run(module, mainProgram);
    std::string code = compiler.Code();
    // Unchanged output keeps its time stamp, so nothing downstream rebuilds.
    std::ifstream old(output, std::ios::binary);
    if (!old || std::string((std::istreambuf_iterator<char>(old)), {}) != code) {
        std::ofstream out(output, std::ios::binary);
        out << code;
        if (!out) Fail(output, "cannot write");
    }
    if (!depfile.empty()) {
        std::ofstream dep(depfile);
        dep << output << ":";
        for (const auto& input : compiler.Inputs()) dep << " " << input;
        dep << "\n";
    }
    return 0;
}
