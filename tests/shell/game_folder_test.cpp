// The folder the game plays in: portable only where the current folder holds
// the game itself, and installed mode that starts whatever stands in the way
// of the screenshots' folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/kit_game_folder.h"
#include "platform/kit_window.h"
#include "temp_dir.h"
#include "tests/archive/test_archive_writer.h"

namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An archive standing for a media folder with the game's first picture.
std::string MediaArchive(const char* key_string) {
    testarchive::Options options;
    options.key_string = key_string;
    const testarchive::Node root =
        testarchive::Dir("", {testarchive::Dir("image", {testarchive::File("logo.png", "not really a picture")})});
    const std::vector<uint8_t> bytes = testarchive::Build(root, options);
    return std::string(bytes.begin(), bytes.end());
}

// What KitEnterGameFolder made of the current folder. No archive is
// installed beside the test program, so every start that is not portable
// ends in "no media".
struct Choice {
    bool portable;
    std::string why;
};

Choice ChooseFrom(const fs::path& folder) {
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    std::string why;
    const bool entered = KitEnterGameFolder(why);
    EXPECT_EQ(fs::current_path(), folder) << "the game moved although it stayed or failed";
    fs::current_path(before);
    if (!entered) EXPECT_NE(why.find("no media"), std::string::npos) << why;
    return {entered, why};
}

TEST(GameFolder, PortableOnlyWhereTheFolderHoldsTheGame) {
    const std::string game_archive = MediaArchive(TESSEL_ARCHIVE_KEY_STRING);
    std::string damaged = game_archive;
    damaged[0] = char(damaged[0] ^ 0xFF);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool portable;
        const char* named_failure;   // in the reason of a start that found no media
    } cases[] = {
        {"an empty folder", [](const fs::path&) {}, false, nullptr},
        {"a media folder of holiday pictures",
         [](const fs::path& d) { WriteBytes(d / "media/holiday.jpg", "jpeg"); }, false, nullptr},
        {"a media folder with only a logo", [](const fs::path& d) { WriteBytes(d / "media/image/logo.png", "png"); },
         false, nullptr},
        {"the game's loose media",
         [](const fs::path& d) {
             WriteBytes(d / "media/image/logo.png", "png");
             WriteBytes(d / "media/bgm/tam-x04_loop.ogg", "ogg");
         },
         true, nullptr},
        {"the game's loose media in other letter case",
         [](const fs::path& d) {
             WriteBytes(d / "Media/IMAGE/Logo.PNG", "png");
             WriteBytes(d / "Media/BGM/TAM-X04_LOOP.ogg", "ogg");
         },
         true, nullptr},
        {"the marker files as folders",
         [](const fs::path& d) {
             fs::create_directories(d / "media/image/logo.png");
             fs::create_directories(d / "media/bgm/tam-x04_loop.ogg");
         },
         false, nullptr},
        {"the game's archive", [&](const fs::path& d) { WriteBytes(d / "media.K-VA", game_archive); }, true, nullptr},
        {"an archive made with another key",
         [](const fs::path& d) { WriteBytes(d / "media.K-VA", MediaArchive("another")); }, false, "did not mount"},
        {"a damaged archive", [&](const fs::path& d) { WriteBytes(d / "media.K-VA", damaged); }, false,
         "did not mount"},
        {"an empty archive file", [](const fs::path& d) { WriteBytes(d / "media.K-VA", ""); }, false,
         "did not mount"},
        {"an archive link to nowhere",
         [](const fs::path& d) { fs::create_symlink(d / "gone.K-VA", d / "media.K-VA"); }, false, nullptr},
        {"a damaged archive beside the game's loose media",
         [&](const fs::path& d) {
             WriteBytes(d / "media.K-VA", damaged);
             WriteBytes(d / "media/image/logo.png", "png");
             WriteBytes(d / "media/bgm/tam-x04_loop.ogg", "ogg");
         },
         true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        c.make(dir.Path());
        const Choice choice = ChooseFrom(dir.Path());
        EXPECT_EQ(choice.portable, c.portable) << choice.why;
        if (c.named_failure) {
            EXPECT_NE(choice.why.find(c.named_failure), std::string::npos) << choice.why;
            EXPECT_NE(choice.why.find("media.K-VA"), std::string::npos) << choice.why;
        } else if (!choice.portable) {
            EXPECT_EQ(choice.why.find("did not mount"), std::string::npos) << choice.why;
        }
        // Nothing of the game's is written where it does not play.
        EXPECT_FALSE(fs::exists(dir.Path() / "kit_log.txt"));
    }
}

// Debian always has /media: a game started in / (from a launcher or a
// terminal) must not take it for its own.
TEST(GameFolder, TheRootFolderIsNeverPortable) {
    const Choice choice = ChooseFrom("/");
    EXPECT_FALSE(choice.portable) << choice.why;
}

// Installed mode, with an archive installed beside the program as a package
// puts it: whatever stands at ScreenShot, the game starts, says why the
// screenshots will fail, and leaves it there.
class InstalledGameFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path program = fs::read_symlink("/proc/self/exe");
        installed_ = program.parent_path().parent_path() / "share/tessel";
        if (fs::exists(installed_)) GTEST_SKIP() << installed_ << " is already there";
        WriteBytes(installed_ / "media.K-VA", MediaArchive(TESSEL_ARCHIVE_KEY_STRING));
        made_ = true;
        old_data_home_ = std::getenv("XDG_DATA_HOME") ? std::optional<std::string>(std::getenv("XDG_DATA_HOME"))
                                                      : std::nullopt;
        setenv("XDG_DATA_HOME", data_home_.Path().c_str(), 1);
    }
    void TearDown() override {
        KitSetLogFile(0);   // closes a log opened in the per-user folder
        if (!made_) return;
        fs::remove_all(installed_.parent_path());
        old_data_home_ ? setenv("XDG_DATA_HOME", old_data_home_->c_str(), 1) : unsetenv("XDG_DATA_HOME");
    }
    fs::path installed_;
    bool made_ = false;
    std::optional<std::string> old_data_home_;
    TempDirectory start_;       // where the game is started: nothing of the game's
    TempDirectory data_home_;   // $XDG_DATA_HOME
};

TEST_F(InstalledGameFolder, AScreenShotThatIsNoFolderCostsOnlyTheScreenshots) {
    const fs::path folder = data_home_.Path() / "tessel";
    struct Case {
        const char* what;
        std::function<void()> make;   // makes the per-user folder's ScreenShot
        bool screenshots;
    } cases[] = {
        {"nothing there", [] {}, true},
        {"a folder", [&] { fs::create_directories(folder / "ScreenShot"); }, true},
        {"a file", [&] { WriteBytes(folder / "ScreenShot", "mine"); }, false},
        {"a FIFO", [&] { fs::create_directories(folder); ASSERT_EQ(mkfifo((folder / "ScreenShot").c_str(), 0600), 0); },
         false},
        {"a link to nowhere", [&] { fs::create_directories(folder); fs::create_symlink(folder / "gone", folder / "ScreenShot"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        c.make();
        const auto kind = fs::symlink_status(folder / "ScreenShot").type();
        KitSetLogFile(1);
        testing::internal::CaptureStderr();
        std::string why;
        fs::current_path(start_.Path());
        const bool entered = KitEnterGameFolder(why);
        const std::string said = testing::internal::GetCapturedStderr();
        KitSetLogFile(0);   // closes the log
        ASSERT_TRUE(entered) << why;
        EXPECT_EQ(fs::current_path(), folder);
        EXPECT_EQ(fs::read_symlink(folder / "media.K-VA"), installed_ / "media.K-VA");
        EXPECT_TRUE(fs::is_empty(start_.Path()));
        if (c.screenshots) {
            EXPECT_TRUE(fs::is_directory(folder / "ScreenShot"));
            EXPECT_EQ(said, "");
            EXPECT_FALSE(fs::exists(folder / "kit_log.txt"));
        } else {
            // Left as it was, and named on stderr and in the log.
            EXPECT_EQ(fs::symlink_status(folder / "ScreenShot").type(), kind);
            EXPECT_NE(said.find("ScreenShot"), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(ReadText(folder / "kit_log.txt").find("ScreenShot"), std::string::npos);
        }
        fs::current_path(start_.Path());
    }
}

// A damaged media.K-VA where the game was started is no reason to play
// there; the game plays the installed one and says which archive it passed
// over, once it is in its own folder.
TEST_F(InstalledGameFolder, ADamagedArchiveHereIsNamedAndPassedOver) {
    std::string damaged = MediaArchive(TESSEL_ARCHIVE_KEY_STRING);
    damaged[0] = char(damaged[0] ^ 0xFF);
    WriteBytes(start_.Path() / "media.K-VA", damaged);
    fs::current_path(start_.Path());
    testing::internal::CaptureStderr();
    std::string why;
    const bool entered = KitEnterGameFolder(why);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(entered) << why;
    EXPECT_EQ(fs::current_path(), data_home_.Path() / "tessel");
    EXPECT_NE(said.find((start_.Path() / "media.K-VA").string() + " did not mount"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(fs::exists(start_.Path() / "kit_log.txt"));
    fs::current_path(start_.Path());
}

}  // namespace
