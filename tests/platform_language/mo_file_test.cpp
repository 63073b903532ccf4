// The kit's own reader of compiled catalogs: it finds what msgfmt wrote, in
// either byte order, and a damaged file finds nothing without reading
// outside itself (the sanitizer pass holds it to that).
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/language/mo_file.h"

namespace {

using kit::MoFile;

// A catalog as msgfmt lays it out: header, the originals' table, the
// translations' table, then the strings, in the byte order asked for.
std::string BuildMo(const std::map<std::string, std::string>& entries, bool big_endian) {
    std::string out;
    const auto word = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (big_endian ? 24 - 8 * i : 8 * i));
    };
    const uint32_t count = static_cast<uint32_t>(entries.size());
    const uint32_t originals = 28, translations = originals + 8 * count;
    uint32_t strings = translations + 8 * count;
    word(0x950412de);
    word(0);
    word(count);
    word(originals);
    word(translations);
    word(0);   // no hash table
    word(0);
    std::string texts;
    std::string translation_table;
    for (const auto& [id, text] : entries) {
        word(static_cast<uint32_t>(id.size()));
        word(strings + static_cast<uint32_t>(texts.size()));
        texts += id + '\0';
    }
    for (const auto& [id, text] : entries) {
        word(static_cast<uint32_t>(text.size()));
        word(strings + static_cast<uint32_t>(texts.size()));
        texts += text + '\0';
    }
    return out + texts;
}

const std::map<std::string, std::string> kEntries = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"Cancel", "キャンセル"},
    {"No (N)", "いいえ(N)"},
    {"Untranslated", ""},
    {"Yes (Y)", "はい(Y)"},
};

TEST(MoFile, FindsEveryTranslationInEitherByteOrder) {
    for (bool big_endian : {false, true}) {
        MoFile mo;
        ASSERT_TRUE(mo.Load(BuildMo(kEntries, big_endian)));
        EXPECT_STREQ(mo.Find("Cancel"), "キャンセル");
        EXPECT_STREQ(mo.Find("No (N)"), "いいえ(N)");
        EXPECT_STREQ(mo.Find("Yes (Y)"), "はい(Y)");
        EXPECT_EQ(mo.Find("Untranslated"), nullptr) << "an empty translation shows the text as written";
        EXPECT_EQ(mo.Find("Cance"), nullptr);
        EXPECT_EQ(mo.Find("Zzz"), nullptr);
    }
}

TEST(MoFile, ReadsTheBuildsOwnJapaneseCatalog) {
    std::ifstream file(std::string(TESSEL_LOCALE_DIR) + "/ja/LC_MESSAGES/tessel.mo", std::ios::binary);
    ASSERT_TRUE(file) << "the build compiles po/ja.po";
    MoFile mo;
    ASSERT_TRUE(mo.Load(std::string(std::istreambuf_iterator<char>(file), {})));
    EXPECT_STREQ(mo.Find("cannot write the settings file"), "設定ファイルを書き込めません");
    EXPECT_EQ(mo.Find("キャンセル"), nullptr) << "the game's own texts stay as written";
}

TEST(MoFile, DamagedFilesFindNothing) {
    const std::string good = BuildMo(kEntries, false);
    const auto patched = [&](size_t at, uint32_t value) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    std::string unterminated = good;
    unterminated.back() = 'x';
    const struct {
        const char* what;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"empty", "", false},
        {"header cut short", good.substr(0, 12), false},
        {"wrong magic", patched(0, 0x12345678), false},
        {"count beyond the file", patched(8, 0x40000000), false},
        {"table beyond the file", patched(16, 0xFFFFFFF0), false},
        {"tables cut off", good.substr(0, 40), false},
        {"a string's offset beyond the file", patched(28 + 8 + 4, 0xFFFFFFFF), true},
        {"a string's length beyond the file", patched(28 + 8, 0x7FFFFFFF), true},
        {"the last string unterminated", unterminated, true},
    };
    for (const auto& c : cases) {
        MoFile mo;
        EXPECT_EQ(mo.Load(c.bytes), c.loads) << c.what;
        // A file that does not load finds nothing; one that does may find
        // only what lies inside it (the sanitizers watch the reads).
        for (const char* id : {"Cancel", "No (N)", "Yes (Y)", ""})
            EXPECT_TRUE(c.loads || mo.Find(id) == nullptr) << c.what << ": " << id;
    }
    MoFile unterminated_mo;
    ASSERT_TRUE(unterminated_mo.Load(unterminated));
    EXPECT_EQ(unterminated_mo.Find("Yes (Y)"), nullptr) << "its translation is the unterminated string";
    MoFile bad_offset;
    ASSERT_TRUE(bad_offset.Load(patched(28 + 8 + 4, 0xFFFFFFFF)));
    EXPECT_EQ(bad_offset.Find("Cancel"), nullptr) << "the search meets the bad entry";
}

}  // namespace
