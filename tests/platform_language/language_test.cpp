// The language the environment asks for, gettext reading the built catalogs
// in a process of that environment, the player's override, and the texts
// made for the kit's font.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kit_language.h"
#include "platform/kit_text.h"
#include "platform/kit_window.h"
#include "platform/language/language.h"

namespace {

namespace fs = std::filesystem;
// The catalogs the choice tests assume; po/LINGUAS has the first two.
bool HasCatalog(const kit::Language& language) { return language == "en" || language == "ja" || language == "pt_BR"; }

// The outcome a case expects, told by which catalog's texts are shown. AsWritten means no
// translation at all, so each text appears in the language it has in the source code.
enum class Catalog { AsWritten, English, Japanese, Portuguese };

// The last branch takes every code other than "", "en" and "ja", so the answer Portuguese means
// something only while HasCatalog admits no language beyond its three.
Catalog Named(const kit::Language& language) {
    return language.empty() ? Catalog::AsWritten : language == "en" ? Catalog::English
                             : language == "ja"  ? Catalog::Japanese
                                                 : Catalog::Portuguese;
}

// These are the two lines the probe prints, in its order, and the source texts must match the
// probe's literals exactly, since they are the keys of the lookup. One is written in Japanese and
// one in English, so each catalog changes a different line: English the first, Japanese the
// second.
constexpr const char* kQuestion = "ウィンドウモードで起動しますか？";
constexpr const char* kQuestionEnglish = "Start the game in a window?";
constexpr const char* kCannotStart = "cannot start: %s";
constexpr const char* kCannotStartJapanese = "起動できません: %s";

// One environment and the catalog it should lead to. The four variables stand in the order in
// which ChooseLanguage takes them.
struct ChoiceCase {
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    Catalog expected;
};

// gettext's order and its C rule; nullptr is unset, "" set but empty.
const ChoiceCase kChoiceCases[] = {
    {nullptr, nullptr, nullptr, nullptr, Catalog::AsWritten},
    {nullptr, nullptr, nullptr, "C", Catalog::AsWritten},
    {nullptr, nullptr, nullptr, "POSIX", Catalog::AsWritten},
    {nullptr, nullptr, nullptr, "C.UTF-8", Catalog::AsWritten},
    {"", "", "", "", Catalog::AsWritten},
    {nullptr, nullptr, nullptr, "en_US.UTF-8", Catalog::English},
    {nullptr, nullptr, nullptr, "de_DE.UTF-8", Catalog::English},
    {nullptr, nullptr, nullptr, "ja_JP.UTF-8", Catalog::Japanese},
    {nullptr, nullptr, nullptr, "ja_JP.eucJP", Catalog::Japanese},
    // LC_ALL before LC_MESSAGES before LANG; an empty one is skipped.
    {nullptr, "C", nullptr, "ja_JP.UTF-8", Catalog::AsWritten},
    {nullptr, "ja_JP.UTF-8", "C", "en_US.UTF-8", Catalog::Japanese},
    {nullptr, nullptr, "ja_JP.UTF-8", "C", Catalog::Japanese},
    {nullptr, nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", Catalog::English},
    {nullptr, "", "", "ja_JP.UTF-8", Catalog::Japanese},
    // LANGUAGE counts only where the locale is not C; its first English or
    // Japanese entry wins, a C entry stops it, and a list naming neither
    // falls to the locale's language.
    {"ja", nullptr, nullptr, "en_US.UTF-8", Catalog::Japanese},
    {"ja", nullptr, nullptr, "C", Catalog::AsWritten},
    {"ja", nullptr, nullptr, nullptr, Catalog::AsWritten},
    {"en", nullptr, nullptr, "ja_JP.UTF-8", Catalog::English},
    {"fr:ja:en", nullptr, nullptr, "de_DE.UTF-8", Catalog::Japanese},
    {"fr_FR:en_GB", nullptr, nullptr, "ja_JP.UTF-8", Catalog::English},
    {"fr", nullptr, nullptr, "ja_JP.UTF-8", Catalog::Japanese},
    {"fr", nullptr, nullptr, "de_DE.UTF-8", Catalog::English},
    {"C:ja", nullptr, nullptr, "en_US.UTF-8", Catalog::AsWritten},
    {"::ja", nullptr, nullptr, "en_US.UTF-8", Catalog::Japanese},
    {"", nullptr, nullptr, "ja_JP.UTF-8", Catalog::Japanese},
};

// Cases that only a catalog of a territory (pt_BR) tells apart.
const ChoiceCase kTerritoryCases[] = {
    {nullptr, nullptr, nullptr, "pt_BR.UTF-8", Catalog::Portuguese},
    {nullptr, nullptr, nullptr, "pt_PT.UTF-8", Catalog::English},
    {"pt_BR:ja", nullptr, nullptr, "de_DE.UTF-8", Catalog::Portuguese},
    {"ja_JP:pt_BR", nullptr, nullptr, "de_DE.UTF-8", Catalog::Japanese},
};

// Keeps an unset variable apart from an empty one in a failure message, and keeps a null pointer
// out of the stream.
const char* Shown(const char* value) { return value ? value : "(unset)"; }

// Tests the choice alone: the values are handed in and the process's own environment is not
// touched. The territory cases join only here, because they need the pt_BR catalog that HasCatalog
// pretends to have; the process test below uses the built catalogs.
TEST(LanguageChoice, FollowsGettextsOrderOfTheEnvironment) {
    std::vector<ChoiceCase> cases(std::begin(kChoiceCases), std::end(kChoiceCases));
    cases.insert(cases.end(), std::begin(kTerritoryCases), std::end(kTerritoryCases));
    for (const ChoiceCase& c : cases) {
        // For example, LANG=pt_PT.UTF-8 must give English: there is no catalog for pt_PT or plain
        // pt, and the one for pt_BR is not lent to another territory.
        EXPECT_EQ(Named(kit::ChooseLanguage({c.language, c.lc_all, c.lc_messages, c.lang}, HasCatalog)), c.expected)
            << "LANGUAGE=" << Shown(c.language) << " LC_ALL=" << Shown(c.lc_all)
            << " LC_MESSAGES=" << Shown(c.lc_messages) << " LANG=" << Shown(c.lang);
    }
}

// Runs the probe with exactly `environment` and `arguments`; its lines.
std::vector<std::string> RunProbe(const std::vector<std::string>& environment,
                                  const std::vector<std::string>& arguments = {}) {
    // out[0] is the reading end and out[1] the writing end. If no pipe can be made the result is
    // an empty list, which fails the caller's comparison.
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        // The pipe becomes the child's standard output. Both original descriptors are then closed,
        // so descriptor 1 is the child's one hold on the pipe and the parent sees the end of the
        // data once the probe exits.
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        // execve wants arrays of non-const pointers that end in a null pointer, the first argument
        // being the program's path. The pointers borrow the callers' strings, which stay alive
        // across the call.
        std::vector<char*> argv{const_cast<char*>(TESSEL_LANGUAGE_PROBE)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        // The environment is replaced as a whole, so a LANG or LC_ALL of the shell that runs the
        // tests cannot leak into the probe.
        execve(TESSEL_LANGUAGE_PROBE, argv.data(), envp.data());
        // Reached only when execve fails. _exit leaves without flushing the stream buffers copied
        // from the parent or running its exit handlers, and the status 127 fails the check below.
        _exit(127);
    }
    // The parent has to give up its own writing end, or the read loop would wait for ever for an
    // end of data that cannot come.
    close(out[1]);
    std::string text;
    char buffer[512];
    // Everything is read before waitpid, since a child that fills the pipe would block in its
    // write while the parent waited for it to exit. A result of 0 (the end) or -1 (an error) stops
    // the loop.
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
    // return.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> lines;
    // Only text closed by a newline counts as a line: "a\nb" gives just "a".
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The two lines the probe prints under a catalog. The default branch serves AsWritten; no case
// that runs the probe expects Portuguese.
std::vector<std::string> Lines(Catalog catalog) {
    switch (catalog) {
    case Catalog::English: return {kQuestionEnglish, kCannotStart};
    case Catalog::Japanese: return {kQuestion, kCannotStartJapanese};
    default: return {kQuestion, kCannotStart};
    }
}

// The whole way, in a process of each environment: the locales named here
// need not be installed (this machine may have only C.UTF-8).
TEST(LanguageChoice, AProcessShowsTheCatalogItsEnvironmentAsksFor) {
    for (const ChoiceCase& c : kChoiceCases) {
        std::vector<std::string> environment;
        // A null pointer adds no variable, while "" adds "LANGUAGE=", so unset and empty reach the
        // process as the two different things they are.
        if (c.language) environment.push_back(std::string("LANGUAGE=") + c.language);
        if (c.lc_all) environment.push_back(std::string("LC_ALL=") + c.lc_all);
        if (c.lc_messages) environment.push_back(std::string("LC_MESSAGES=") + c.lc_messages);
        if (c.lang) environment.push_back(std::string("LANG=") + c.lang);
        EXPECT_EQ(RunProbe(environment), Lines(c.expected))
            << "LANGUAGE=" << Shown(c.language) << " LC_ALL=" << Shown(c.lc_all)
            << " LC_MESSAGES=" << Shown(c.lc_messages) << " LANG=" << Shown(c.lang);
    }
}

// The probe prints its pair of lines once at the start and once after each argument, so n
// arguments give n + 1 pairs. With "en", "ja" and "auto" that is four pairs, eight lines.
TEST(LanguageChoice, ThePlayersSettingOverridesTheEnvironmentUntilSetBackToAutomatic) {
    const auto joined = [](std::initializer_list<Catalog> catalogs) {
        std::vector<std::string> lines;
        for (Catalog catalog : catalogs)
            for (const std::string& line : Lines(catalog)) lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(RunProbe({"LANG=C"}, {"en", "ja", "auto"}),
              joined({Catalog::AsWritten, Catalog::English, Catalog::Japanese, Catalog::AsWritten}));
    // "auto" has to bring back the environment's Japanese, not keep the English chosen last.
    EXPECT_EQ(RunProbe({"LANG=ja_JP.UTF-8"}, {"en", "auto"}),
              joined({Catalog::Japanese, Catalog::English, Catalog::Japanese}));
    // LANGUAGE=de names no catalog here, so the start falls to the English of LANG; the later
    // settings override both variables.
    EXPECT_EQ(RunProbe({"LANG=en_US.UTF-8", "LANGUAGE=de"}, {"ja", "en"}),
              joined({Catalog::English, Catalog::Japanese, Catalog::English}));
}

// The C library's own messages follow the chosen catalog's language too
// (where its translations are installed); they must come out readable, not
// as question marks of an ASCII character type.
TEST(LanguageChoice, TheCLibrarysMessagesStayReadable) {
    for (const char* lang : {"LANG=ja_JP.UTF-8", "LANG=en_US.UTF-8", "LANG=C"}) {
        const std::vector<std::string> lines = RunProbe({lang}, {"strerror"});
        // The pair of texts comes first and the C library's message third. ASSERT stops here when
        // a line is missing, before lines[2] is read.
        ASSERT_EQ(lines.size(), 3u) << lang;
        EXPECT_EQ(lines[2].find('?'), std::string::npos) << lang << ": " << lines[2];
        EXPECT_FALSE(lines[2].empty()) << lang;
    }
}

// A folder of its own under the system's temporary folder, removed with all its contents when the
// object goes out of scope.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tessel-language-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so it needs a writable string. If
        // it fails, path_ stays empty.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // With an error_code a failed removal is reported there instead of being thrown out of the
        // destructor.
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Makes the missing parent folders first, since ofstream creates none. The content is no real
// catalog; these tests need the file only to exist.
void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "catalog";
}

TEST(CatalogFolder, IsTheFirstCandidateHoldingTheLanguage) {
    TempFolder temp;
    const fs::path installed = temp.Path() / "usr/share/locale", build = temp.Path() / "build/locale";
    Touch(installed / "ja/LC_MESSAGES/tessel.mo");
    Touch(build / "ja/LC_MESSAGES/tessel.mo");
    Touch(build / "en/LC_MESSAGES/tessel.mo");
    // An English file under another name must not make this folder count as holding the language.
    Touch(installed / "en/LC_MESSAGES/other.mo");
    const std::vector<fs::path> candidates{temp.Path() / "missing", installed, build};
    // Both folders hold Japanese, so the order of the candidates decides. For English the search
    // has to pass over the installed folder and go on to the build's.
    EXPECT_EQ(kit::FindCatalogFolder(candidates, "ja"), installed);
    EXPECT_EQ(kit::FindCatalogFolder(candidates, "en"), build);
    EXPECT_EQ(kit::FindCatalogFolder(candidates, ""), fs::path());
    EXPECT_EQ(kit::FindCatalogFolder({installed}, "en"), fs::path());
}

TEST(FontText, ConvertsBetweenUtf8AndShiftJisAndMarksWhatTheOtherSideLacks) {
    // ※ー？、 and a kanji whose trail byte is below 0x80.
    const std::string utf8 = "※ハイスコア？、日本 data.dat";
    // The last kanji, 本, is 0x96 0x7B, and 0x7B alone would be "{", so the bytes have to be taken
    // in pairs and not judged one at a time.
    const std::string sjis = "\x81\xa6\x83\x6e\x83\x43\x83\x58\x83\x52\x83\x41\x81\x48\x81\x41\x93\xfa\x96\x7b data.dat";
    EXPECT_EQ(kit::Utf8ToShiftJis(utf8), sjis);
    EXPECT_EQ(kit::ShiftJisToUtf8(sjis), utf8);
    // One question mark stands for one character and not for one byte: the two bytes of é and the
    // four of the emoji each give a single "?".
    EXPECT_EQ(kit::Utf8ToShiftJis("caf\xc3\xa9 \xf0\x9f\x98\x80!"), "caf? ?!");
    // The literal is split because "\xffb" would be read as one longer hex escape. The byte 0xFF
    // occurs nowhere in valid UTF-8.
    EXPECT_EQ(kit::Utf8ToShiftJis("a\xff" "b"), "a?b");
    // 0x81 opens a two-byte character, and here the text ends before its second byte.
    EXPECT_EQ(kit::ShiftJisToUtf8("a\x81"), "a?");
}

TEST(FontText, AsWrittenReturnsTheProgramsOwnBytes) {
    KitSetLanguage(KitLanguageJapanese);
    const char own[] = "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b";   // キャンセル
    // EXPECT_EQ compares the two addresses, so this demands the very pointer that was passed in,
    // where EXPECT_STREQ would accept an equal copy.
    EXPECT_EQ(KitTextShiftJis("キャンセル", own), own);
    EXPECT_STREQ(KitTextShiftJis("cannot start: %s", nullptr),
                 "\x8b\x4e\x93\xae\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1: %s");   // 起動できません
    KitSetLanguage(KitLanguageEnglish);
    EXPECT_STREQ(KitTextShiftJis("キャンセル", own), "Cancel");
    // A text no catalog knows shows as written.
    EXPECT_EQ(KitTextShiftJis("未知", own), own);
    EXPECT_STREQ(KitText(""), "");
    // The language is a setting of the whole process, so it is put back for the tests that follow.
    KitSetLanguage(KitLanguageAuto);
}

// The save-error line that names the save file: its full path, shortened
// from the left only when the line would leave the screen.
TEST(FontText, TheSaveFileIsNamedByItsFullPathWithinTheScreen) {
    constexpr const char* kDeleteLine = "改造した場合はdata.datを削除し、もう一度起動させてください。";
    KitSetLanguage(KitLanguageEnglish);
    const std::string english = KitText(kDeleteLine);
    const size_t mark = english.find("{file}");
    ASSERT_NE(mark, std::string::npos) << english;
    // The translation is split around its mark, and 6 is the length of "{file}". What stands
    // before and after must survive unchanged in both lines below.
    const std::string before = english.substr(0, mark), after = english.substr(mark + 6);

    TempFolder temp;
    const fs::path start = fs::current_path();
    // "Data.dat" is a relative name, so the current folder decides which full path the line shows.
    fs::current_path(temp.Path());
    const std::string shortLine = KitTextShiftJis(kDeleteLine, "as written", "Data.dat");
    EXPECT_EQ(shortLine, before + (temp.Path() / "Data.dat").string() + after);

    fs::path deep = temp.Path();
    // Eight levels of 25 characters and a slash lengthen the path by 208 characters, which makes
    // the line too wide to show whole.
    for (int i = 0; i < 8; ++i) deep /= "a-rather-long-folder-name";
    fs::create_directories(deep);
    fs::current_path(deep);
    const std::string longLine = KitTextShiftJis(kDeleteLine, "as written", "Data.dat");
    // The process steps out of the deep folder before temp is destroyed and deletes it.
    fs::current_path(start);
    KitSetLanguage(KitLanguageAuto);

    // The two limits together say that the line fits and that no more was cut than needed: less
    // than 8 pixels of the width may stay unused.
    EXPECT_LE(KitTextWidth(longLine.c_str(), int(longLine.size())), KitScreenWidth);
    EXPECT_GT(KitTextWidth(longLine.c_str(), int(longLine.size())), KitScreenWidth - 8);
    // rfind from position 0 can match only at the very start, so this is a test for a prefix: the
    // dots follow directly on the text before the mark.
    EXPECT_EQ(longLine.rfind(before + "...", 0), 0u) << longLine;
    // The cut takes the path's left part, so the last folder and the file name are still whole.
    EXPECT_NE(longLine.find("/a-rather-long-folder-name/Data.dat" + after), std::string::npos) << longLine;
}

}  // namespace
