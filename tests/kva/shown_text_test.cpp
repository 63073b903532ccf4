// How kva shows names and paths in listings and messages: one line each,
// nothing raw for the terminal, and no two texts shown alike.
#include <gtest/gtest.h>

#include "tools/kva/writer/name_encoding.h"

namespace {

TEST(ShownText, ControlCharactersBackslashesAndStrayBytesAreEscaped) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"a\nb\rc\td", R"(a\nb\rc\td)"},
        {std::string("nul\0bell\a", 9), R"(nul\x00bell\x07)"},
        {"esc\x1B[2Jdel\x7F", R"(esc\x1B[2Jdel\x7F)"},
        {"back\\slash", R"(back\\slash)"},
        {R"(looks\x41escaped)", R"(looks\\x41escaped)"},  // not to be taken for an escape
        {"dir/file", "dir/file"},
        {"\xC2\x85next line \xC2\x9B csi", R"(\u0085next line \u009B csi)"},  // C1 controls
        {"\xC2\xA0 \xE3\x81\x82 \xF0\x9F\x8E\xAE", "\xC2\xA0 \xE3\x81\x82 \xF0\x9F\x8E\xAE"},
        {"\x83\x65", R"(\x83e)"},                              // Shift-JIS, not UTF-8
        {"\xC0\xAF overlong", R"(\xC0\xAF overlong)"},
        {"\xED\xA0\x80 surrogate", R"(\xED\xA0\x80 surrogate)"},
        {"\xF4\x90\x80\x80 past U+10FFFF", R"(\xF4\x90\x80\x80 past U+10FFFF)"},
        {"cut \xE3\x81", R"(cut \xE3\x81)"},
    };
    for (const auto& c : cases) EXPECT_EQ(kva::ShowText(c.text), c.shown) << c.shown;

    // Game paths keep their separators; names inside an archive show a '/'
    // that is part of a name so that it cannot pass for one.
    EXPECT_EQ(kva::ShowGamePath("media\\image\\a\nb.png"), R"(media\image\a\nb.png)");
    EXPECT_EQ(kva::ShowName("sl/ash", 932), R"(sl\x2Fash)");
    EXPECT_EQ(kva::ShowName("\x95\x5C\x8E\xA6\n", 932), "\xE8\xA1\xA8\xE7\xA4\xBA\\n");  // 表示 and a newline
    EXPECT_EQ(kva::ShowName("\x81 x\\", 932), R"(\x81 x\\)");  // not text of the code page
    EXPECT_EQ(kva::ShowArchivePath({"a/b", "c\td"}, 932), R"(a\x2Fb/c\td)");
}

}  // namespace
