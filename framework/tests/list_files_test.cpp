/*
 * Checks how tab-separated text is loaded, indexed by line and read back field by field, and how a
 * text file's bytes are converted on loading. LoadList writes bytes to a media file, names it by
 * its colon path and loads it; Field then reads one field back. Comments and blank lines are left
 * out of the index, so line numbers count data lines only.
 */
#include <cstring>
#include <string>
#include <vector>

#include "framework/list_files.h"
#include "framework/tests/controls_fixture.h"

using namespace controls_test;

namespace {

class ListFiles : public MediaFolder {
protected:
    // A list loaded from `bytes`.
    bool LoadList(ListFile& list, const std::string& bytes) {
        folder.Write("MEDIA/L.LST", bytes);
        list.SetName(":MEDIA:L.LST");
        return list.Load();
    }
    static std::string Field(ListFile& list, int line, int column, int size = 256) {
        // Filled with z, so a field that came back without its closing zero byte would fail the
        // comparison.
        std::vector<char> buffer(static_cast<size_t>(size), 'z');
        list.GetField(line, column, buffer.data(), size);
        return buffer.data();
    }
};

// Each row written with the given line end, then a last line without one.
std::string Lines(const std::vector<std::string>& rows, const std::string& end) {
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) text += rows[i] + (i + 1 < rows.size() ? end : "");
    return text;
}

const std::vector<std::string> kRows = {
    "   ITEM\tA\t\tB ",     // line 0
    "\tLEAD",               // line 1: a leading tab is a data line
    "  #comment",           // a comment after blanks
    "   ",                  // blanks only
    "",                     //
    "WORD\t#5",             // line 2: '#' inside a data line is text
    "NUM\t -12abc\tabc\t",  // line 3
    "LAST\tx",              // line 4, without a line end
};

}  // namespace

TEST_F(ListFiles, FieldsOfTheWorkedExamples) {
    ListFile list;
    ASSERT_TRUE(LoadList(list, Lines(kRows, "\r")));
    EXPECT_EQ(list.LineCount(), 5);
    struct Case {
        int line, column;
        const char* field;
    };
    // Blanks round a field are dropped, and two tabs together make an empty field, so B is in
    // column 3. A line or column that does not exist gives an empty string and shows no message.
    const Case cases[] = {
        {0, 0, "ITEM"}, {0, 1, "A"}, {0, 2, ""}, {0, 3, "B"}, {0, 4, ""}, {0, 9, ""},
        {1, 0, ""},     {1, 1, "LEAD"}, {2, 0, "WORD"}, {2, 1, "#5"}, {3, 1, "-12abc"},
        {4, 0, "LAST"}, {4, 1, "x"},    {5, 0, ""},    {-1, 0, ""},
    };
    for (const Case& k : cases) EXPECT_EQ(Field(list, k.line, k.column), k.field) << k.line << "," << k.column;
    EXPECT_EQ(Field(list, 0, 0, 3), "IT");  // cut to size - 1
    EXPECT_EQ(Field(list, 0, 0, 1), "");
    // The number ends at the first character that cannot belong to it; text without a number and
    // an empty field both give 0.
    EXPECT_EQ(list.GetInt(3, 1), -12);
    EXPECT_EQ(list.GetInt(3, 2), 0);
    EXPECT_EQ(list.GetInt(3, 3), 0);
    EXPECT_TRUE(ShownMessages().empty());
}

TEST_F(ListFiles, CrAndLfAndCrLfLineEndsIndexTheSameLines) {
    std::vector<std::string> rows = kRows;
    rows.push_back("# a last line that is a comment");
    std::vector<std::vector<std::string>> seen;
    for (const char* end : {"\r", "\n", "\r\n"}) {
        ListFile list;
        ASSERT_TRUE(LoadList(list, Lines(rows, end))) << end;
        std::vector<std::string> fields;
        for (int line = 0; line < list.LineCount(); ++line)
            for (int column = 0; column < 5; ++column) fields.push_back(Field(list, line, column));
        seen.push_back(fields);
    }
    // Five data lines times five columns; the comment at the end adds no line.
    EXPECT_EQ(seen[0].size(), 25u);
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[2], seen[0]);
}

TEST_F(ListFiles, OnlyTheFirst65533BytesAreRead) {
    std::string bytes = "FIRST\r#";
    // A long comment fills the file up to byte 65,531, so the line end and Z are the last two
    // bytes inside the limit. Reading one byte more would make the field ZY, and one less would
    // lose the line.
    bytes.resize(65531, 'x');
    bytes += "\rZ";  // Z is byte 65,533
    ASSERT_EQ(bytes.size(), 65533u);
    bytes += "Y\rLOST\r";
    bytes.resize(70000, '\r');
    ListFile list;
    ASSERT_TRUE(LoadList(list, bytes));
    EXPECT_EQ(list.LineCount(), 2);
    EXPECT_EQ(Field(list, 1, 0), "Z");
}

TEST_F(ListFiles, FailuresShowTheirMessageAndLeaveNothingLoaded) {
    ListFile list;
    list.SetName(":MEDIA:NONE.LST");
    EXPECT_FALSE(list.Load());
    EXPECT_FALSE(LoadList(list, "  # only\r\r   \r#comments"));
    // Both messages quote the colon path, and a file without a single data line counts as bad.
    EXPECT_EQ(ShownMessages(), (std::vector<std::string>{"Cannot find file: :MEDIA:NONE.LST",
                                                         "Bad file contents : :MEDIA:L.LST"}));
    EXPECT_EQ(list.LineCount(), 0);
    EXPECT_EQ(list.text, nullptr);
    EXPECT_EQ(list.lineIndex, nullptr);
    // After a failed load a field reads as empty, though text and lineIndex are null.
    EXPECT_EQ(Field(list, 0, 0), "");
    ListFile unnamed;
    EXPECT_TRUE(unnamed.Load());  // no name: nothing to load
    EXPECT_EQ(unnamed.LineCount(), 0);
}

TEST_F(ListFiles, TextFilesAreConvertedFromTheMacintoshSet) {
    folder.Write("MEDIA/T.TXT", "\xD2H\xD3");
    TextFileResource file(3);
    file.SetName(":MEDIA:T.TXT");
    ASSERT_TRUE(file.Load());
    ASSERT_EQ(file.length, 3);
    auto* bytes = static_cast<const uint8_t*>(LockHandle(file.text));
    // 0xD2 and 0xD3 become 0x93 and 0x94, and H stays as it is. One byte gives one byte, so the
    // length does not change. The bytes are copied out while the handle is locked.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), (std::vector<uint8_t>{0x93, 0x48, 0x94}));
    UnlockHandle(file.text);

    TextFileResource missing(4);
    missing.SetName(":MEDIA:NONE.TXT");
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(missing.text, nullptr);
    // Unlike a list, a text file that is missing fails without a message.
    EXPECT_TRUE(ShownMessages().empty());
}
