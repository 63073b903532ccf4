// The .po files of po/: every text of the sources has its translation, the
// built-in font draws every character they hold, and the save-error lines
// and the start-up question fit where they are drawn.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/draw/font.h"
#include "platform/kit_text.h"
#include "platform/kit_window.h"
#include "platform/language/language.h"

namespace {

namespace fs = std::filesystem;

// One catalog record. The default flags matter because ReadPo clears its working record by
// assigning a fresh Entry, which must come out neither fuzzy nor obsolete.
struct Entry {
    std::string msgid, msgstr;
    // Holds paths only; ReadPo cuts the line number off, so From can compare whole names.
    std::vector<std::string> files;   // from the "#:" lines
    bool fuzzy = false;
    bool obsolete = false;
};

// The C escapes a .po string uses.
std::string Unquote(const std::string& quoted) {
    // Takes everything between the first and the last quote, so a whole line can be passed in,
    // keyword included: msgid "a\tb" gives a, a tab, b. Quotes inside the text don't end it early.
    const size_t first = quoted.find('"'), last = quoted.rfind('"');
    std::string out;
    for (size_t i = first + 1; i < last; ++i) {
        if (quoted[i] != '\\' || i + 1 >= last) {
            out += quoted[i];
            continue;
        }
        const char c = quoted[++i];
        // Any escape other than \n and \t stands for the character after the backslash, which
        // covers \" and \\.
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

// Reads line by line into one working record. The field pointer names the string that a bare
// quoted line continues, so text split over several lines is joined in order.
std::vector<Entry> ReadPo(const fs::path& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<Entry> entries;
    Entry entry;
    std::string* field = nullptr;
    // A record with an empty msgid is dropped: that is the catalog's header, or nothing at all
    // after repeated blank lines. Clearing the pointer keeps a stray quoted line out of the next
    // record.
    const auto finish = [&] {
        if (!entry.msgid.empty()) entries.push_back(entry);
        entry = Entry{};
        field = nullptr;
    };
    for (std::string line; std::getline(in, line);) {
        // The marker is stripped before the tests below, so a retired entry is parsed by the same
        // branches as a live one.
        bool obsolete = line.rfind("#~ ", 0) == 0;
        if (obsolete) line = line.substr(3);
        if (line.empty()) {
            finish();
        } else if (line.rfind("#:", 0) == 0) {
            std::istringstream words(line.substr(2));
            // A reference such as "shell/save_error.cpp:42" is stored as "shell/save_error.cpp"; a
            // word without a colon is kept whole.
            for (std::string word; words >> word;) entry.files.push_back(word.substr(0, word.find(':')));
        } else if (line.rfind("#,", 0) == 0) {
            entry.fuzzy = entry.fuzzy || line.find("fuzzy") != std::string::npos;
        } else if (line.rfind("msgid ", 0) == 0) {
            // A new msgid ends the previous record even without a blank line between them. The
            // pointer test catches a previous msgstr that was empty. After a blank line neither
            // condition holds, so references and flags already read for this record survive.
            if (!entry.msgstr.empty() || field == &entry.msgstr) finish();
            // Set only after the possible finish() above, which would otherwise wipe it.
            entry.obsolete = obsolete;
            field = &entry.msgid;
            *field = Unquote(line);
        } else if (line.rfind("msgstr ", 0) == 0) {
            field = &entry.msgstr;
            *field = Unquote(line);
        } else if (line[0] == '"' && field) {
            *field += Unquote(line);
        }
    }
    // The last record need not be followed by a blank line.
    finish();
    return entries;
}

const fs::path kPo = fs::path(TESSEL_SOURCE_DIR) / "po";

std::vector<std::string> Languages() {
    std::ifstream in(kPo / "LINGUAS");
    std::vector<std::string> languages;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        for (std::string word; words >> word;) languages.push_back(word);
    }
    return languages;
}

bool IsAscii(const std::string& text) {
    // The bytes must be read as unsigned: where char is signed, no value would reach 0x80 and
    // Japanese text would pass as ASCII.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// The result points into the vector passed in, so that vector must outlive it. Obsolete entries
// don't count as translations.
const Entry* Find(const std::vector<Entry>& entries, const std::string& msgid) {
    for (const Entry& entry : entries)
        if (!entry.obsolete && entry.msgid == msgid) return &entry;
    return nullptr;
}

// The template as the sources give it now, so that a text added to the code
// but not yet to the catalogs is found here, not by a player.
TEST(Catalogs, EveryTextOfTheSourcesIsTranslated) {
    // The process id keeps test runs going on at the same time from overwriting each other's
    // template.
    const fs::path pot = fs::temp_directory_path() / ("tessel-test-" + std::to_string(getpid()) + ".pot");
    const std::string command = "'" TESSEL_SOURCE_DIR "/scripts/update-po.sh' --pot-only '" + pot.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<Entry> sources = ReadPo(pot);
    fs::remove(pot);
    ASSERT_GE(sources.size(), 9u) << "the start-up box and the save-error screen at least";

    const std::vector<Entry> english = ReadPo(kPo / "en.po"), japanese = ReadPo(kPo / "ja.po");
    for (const Entry& source : sources) {
        // The game's Japanese texts need English; the kit's English ones need Japanese.
        const bool in_japanese = !IsAscii(source.msgid);
        const Entry* translation = Find(in_japanese ? english : japanese, source.msgid);
        const char* language = in_japanese ? "en.po" : "ja.po";
        ASSERT_NE(translation, nullptr) << language << " lacks \"" << source.msgid << "\"";
        EXPECT_FALSE(translation->msgstr.empty()) << language << " leaves \"" << source.msgid << "\" untranslated";
        EXPECT_FALSE(translation->fuzzy) << language << " marks \"" << source.msgid << "\" fuzzy";
        // The other catalog shows the source as it stands.
        const Entry* other = Find(in_japanese ? japanese : english, source.msgid);
        // The source text shows unchanged in three cases: no entry, an empty msgstr, or a msgstr
        // equal to the msgid.
        EXPECT_TRUE(other == nullptr || other->msgstr.empty() || other->msgstr == source.msgid)
            << "\"" << source.msgid << "\" should show as written in " << (in_japanese ? "ja.po" : "en.po");
    }
}

// The font is indexed by Shift-JIS code: each character must have a code
// page 932 code and a glyph at that code.
TEST(Catalogs, TheBuiltInFontDrawsEveryCharacterTheyUse) {
    iconv_t convert = iconv_open("CP932", "UTF-8");
    ASSERT_NE(convert, iconv_t(-1));
    const std::vector<std::string> languages = Languages();
    ASSERT_FALSE(languages.empty());
    int characters = 0;
    for (const std::string& language : languages) {
        for (const Entry& entry : ReadPo(kPo / (language + ".po"))) {
            // The msgid is checked too, since it is what shows where the msgstr is empty.
            const std::string text = entry.msgid + entry.msgstr;
            for (size_t i = 0; i < text.size();) {
                const unsigned char lead = static_cast<unsigned char>(text[i]);
                // The lead byte tells the length of a UTF-8 character: あ starts with 0xE3, so
                // three bytes are taken.
                const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                std::string character = text.substr(i, length);
                i += length;
                ++characters;
                char in[8], out[8];
                character.copy(in, character.size());
                char* in_ptr = in;
                char* out_ptr = out;
                size_t in_left = character.size(), out_left = sizeof out;
                iconv(convert, nullptr, nullptr, nullptr, nullptr);
                const bool converted = iconv(convert, &in_ptr, &in_left, &out_ptr, &out_left) != size_t(-1);
                ASSERT_TRUE(converted) << language << ".po: \"" << character << "\" has no Shift-JIS code";
                const auto* code = reinterpret_cast<const unsigned char*>(out);
                bool glyph = false;
                // The bytes written tell which table to look in: one byte for the single glyphs,
                // two for the double ones. Space is the only one-byte character allowed to have
                // all sixteen rows blank.
                if (sizeof out - out_left == 1) {
                    for (int row = 0; row < 16; ++row) glyph = glyph || kit::font::kSingleGlyphs[code[0]][row] != 0;
                    glyph = glyph || code[0] == ' ';
                } else {
                    // The byte checks come first so that a slot is computed only from a valid
                    // pair; index 0 means no glyph.
                    glyph = kit::font::IsLeadByte(code[0]) && kit::font::IsTrailByte(code[1]) &&
                            kit::font::kDoubleIndex[kit::font::DoubleSlot(code[0], code[1])] != 0;
                }
                EXPECT_TRUE(glyph) << language << ".po: the font has no glyph for \"" << character << "\"";
            }
        }
    }
    iconv_close(convert);
    EXPECT_GT(characters, 500);
}

int FontWidth(const std::string& utf8) {
    // The length passed on is the Shift-JIS byte count, not the UTF-8 one: "abあ" is 4 bytes here
    // and 32 pixels wide, but 5 bytes in UTF-8.
    const std::string shift_jis = kit::Utf8ToShiftJis(utf8);
    return KitTextWidth(shift_jis.c_str(), static_cast<int>(shift_jis.size()));
}

bool From(const Entry& entry, const std::string& file) {
    for (const std::string& f : entry.files)
        if (f == file) return true;
    return false;
}

// Each save-error line, with the save file where a player's installed game
// keeps it, fits the 640-pixel screen; the start-up question fits the box
// (400 pixels, the text from x = 68 with a margin of 8).
TEST(Catalogs, TheSaveErrorLinesFitTheScreenAndTheQuestionTheBox) {
    const std::string typical = "/home/player/.local/share/tessel/Data.dat";
    int save_error_lines = 0;
    for (const std::string& language : Languages()) {
        for (const Entry& entry : ReadPo(kPo / (language + ".po"))) {
            if (entry.obsolete) continue;
            std::string shown = entry.msgstr.empty() ? entry.msgid : entry.msgstr;
            // Replaces every placeholder, and ends because the path doesn't contain one. The
            // path's 41 characters take 328 pixels, leaving 312, or 39 half-width characters, for
            // the rest of a line.
            for (size_t at; (at = shown.find("{file}")) != std::string::npos;) shown.replace(at, 6, typical);
            if (From(entry, "shell/save_error.cpp")) {
                ++save_error_lines;
                EXPECT_LE(FontWidth(shown), KitScreenWidth) << language << ".po: " << shown;
            }
            if (entry.msgid == "ウィンドウモードで起動しますか？") {
                // The limit is 324 pixels. The Japanese question has 16 full-width characters, 256
                // pixels; a half-width translation may have up to 40 characters.
                EXPECT_LE(FontWidth(shown), 400 - 68 - 8) << shown;
            }
        }
    }
    // Counted over all languages together; it fails if the source path stops matching and the
    // width check above is never reached.
    EXPECT_GE(save_error_lines, 8);
}

}  // namespace
