/*
 * Checks the resources built into the program by loading them through the platform layer's
 * Win32-style calls and comparing them with fixed values. Strings, menu, accelerators, dialog,
 * cursors and icon each go through their own loader, with the program's module handle as the usual
 * source and a null module for the system cursors. The tests share no state, and ASSERT guards the
 * handles and counts that later lines depend on.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"

using namespace win32;

namespace {
std::string String(UINT id) {
    char text[256];
    LoadString(GetModuleHandle(nullptr), id, text, sizeof text);
    return text;
}
}  // namespace

TEST(ProgramResources, StringTableHoldsTheMessagesAndSettings) {
    EXPECT_EQ(String(1000), "Application Error");
    EXPECT_EQ(String(1015), "Cannot find file: %s");
    EXPECT_EQ(String(2001), "ZANOR.INI");
    EXPECT_EQ(String(2004), ":MEDIA:kvsstart.HTM");
    EXPECT_EQ(String(10015), "Software requires\n a PC based on an\n Intel Pentium processor\n with MMX Technology");
    // Ids 1000 to 1024 must have no gaps; the stream output names the id that fails.
    for (UINT id = 1000; id <= 1024; ++id) EXPECT_FALSE(String(id).empty()) << id;
    for (UINT id : {3000, 3007, 4000, 4004, 10000, 10014}) EXPECT_FALSE(String(id).empty()) << id;
    EXPECT_EQ(String(2005), "");  // the framework's own media-path resolver stays in use
    char small[6];
    // Six bytes hold five characters and the terminator, and the return value counts the
    // characters alone.
    EXPECT_EQ(LoadString(nullptr, 1000, small, sizeof small), 5);
    EXPECT_STREQ(small, "Appli");
}

TEST(ProgramResources, MenuHasTheFileAndViewCommands) {
    HMENU menu = LoadMenu(GetModuleHandle(nullptr), MAKEINTRESOURCE(100));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    char text[64];
    // Looked up by position, where 1 is the second top-level entry.
    GetMenuString(menu, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&View");
    HMENU file = GetSubMenu(menu, 0), view = GetSubMenu(menu, 1);
    ASSERT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetMenuItemID(file, 0), 101u);
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(file, 2), 102u);
    ASSERT_EQ(GetMenuItemCount(view), 4);
    // Flags of 0 select by command id, so 202 is found from the top menu although it sits inside
    // the View submenu.
    GetMenuString(menu, 202, text, sizeof text, 0);
    EXPECT_STREQ(text, "&Full Screen/Window\tCtrl+W");
    EXPECT_EQ(GetMenuItemID(view, 3), 203u);
    EXPECT_TRUE(DestroyMenu(menu));
}

TEST(ProgramResources, AcceleratorsAreControlKeys) {
    HACCEL table = LoadAccelerators(GetModuleHandle(nullptr), MAKEINTRESOURCE(100));
    ASSERT_NE(table, nullptr);
    ACCEL entries[8];
    // The array has room for eight, so a fourth accelerator would show up in the count.
    ASSERT_EQ(CopyAcceleratorTable(table, entries, 8), 3);
    const std::pair<char, WORD> expected[] = {{'H', 201}, {'W', 202}, {'M', 203}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].key, expected[i].first);
        EXPECT_EQ(entries[i].cmd, expected[i].second);
        // Exact equality also rules out Shift or Alt being added to a shortcut.
        EXPECT_EQ(entries[i].fVirt, FVIRTKEY | FCONTROL);
    }
    DestroyAcceleratorTable(table);
}

TEST(ProgramResources, MediaDiscDialog) {
    const DialogTemplate* dialog = FindDialogTemplate(GetModuleHandle(nullptr), MAKEINTRESOURCE(100));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->cx, 269);
    EXPECT_EQ(dialog->cy, 95);
    EXPECT_STREQ(dialog->fontFace, "MS Sans Serif");
    EXPECT_EQ(dialog->pointSize, 8);
    struct Item { int id; DialogItemKind kind; const char* text; };
    const Item items[] = {{1, DLG_DEFPUSHBUTTON, "OK"}, {2, DLG_PUSHBUTTON, "Abort"},
                          {100, DLG_LTEXT, "Please mount %s CD-ROM."},
                          {-1, DLG_LTEXT, "Enter drive letter where"},
                          {101, DLG_LTEXT, "%s CD resides :"}, {102, DLG_EDITTEXT, ""}};
    // Items are matched by id and text together, in any order, since -1 is a label's id and need
    // not be unique. Extra items in the template do not fail the test.
    for (const Item& want : items) {
        bool found = false;
        for (int i = 0; i < dialog->itemCount; ++i) {
            const DialogItemTemplate& item = dialog->items[i];
            if (item.id == want.id && std::string(item.text) == want.text) {
                found = true;
                EXPECT_EQ(item.kind, want.kind);
            }
        }
        EXPECT_TRUE(found) << want.text;
    }
}

TEST(ProgramResources, CursorsOneToSevenAndTheSystemCursors) {
    for (int id = 1; id <= 7; ++id) {
        HCURSOR cursor = LoadCursor(GetModuleHandle(nullptr), MAKEINTRESOURCE(id));
        ASSERT_NE(cursor, nullptr) << id;
        const ImageTemplate* image = CursorImage(cursor);
        EXPECT_EQ(image->width, 16);
        // The hot spot must fall inside the image before it is used as a pixel index below; the
        // shift by 24 then leaves that pixel's alpha.
        EXPECT_LT(image->hotX, image->width);
        // the hot spot lies on a drawn pixel
        EXPECT_NE(image->argb[image->hotY * image->width + image->hotX] >> 24, 0u) << id;
        EXPECT_TRUE(DestroyCursor(cursor));
    }
    // The id after the last cursor must fail to load instead of giving some default.
    EXPECT_EQ(LoadCursor(GetModuleHandle(nullptr), MAKEINTRESOURCE(8)), nullptr);
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW), wait = LoadCursor(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(wait, nullptr);
    EXPECT_NE(arrow, wait);
    HICON icon = LoadIcon(GetModuleHandle(nullptr), MAKEINTRESOURCE(1));
    ASSERT_NE(icon, nullptr);
    // CursorImage reads icons too, so the icon's size is checked through the same call.
    EXPECT_EQ(CursorImage(icon)->width, 32);
    EXPECT_TRUE(DestroyIcon(icon));
}
