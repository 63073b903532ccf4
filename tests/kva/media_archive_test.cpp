// The shipped archive: it holds exactly the generated media folder, and the
// game plays the same from it as from the loose folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>

#include "tests/kva/temp_folder.h"
#include "tools/kva/writer/archive_reader.h"
#include "tools/kva/writer/disk_tree.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Walks the archive and the loose folder into two maps from path to folder flag and compares them,
// checking times and file contents against the disk on the way. The second test runs the headless
// game in three folders that differ only in their media: the archive, the loose files, or none.
// PlayIn gathers what each run wrote into a Play, and the fields are compared between runs. Both
// tests read an already built archive and media folder under Build.
const std::string Build = TESSEL_BUILD_DIR;

TEST(MediaArchive, HoldsTheMediaFolderWithItsTimes) {
    kva::ArchiveReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(Build + "/media.K-VA", TESSEL_ARCHIVE_KEY_STRING, error)) << error;
    std::map<std::string, bool> packed;  // path -> is a folder
    ASSERT_TRUE(reader.Walk(
        [&](const kva::VisitedEntry& entry) {
            std::string path;
            // Joins the name parts with slashes and none in front, so "a" then "b" gives "a/b",
            // the same form fs::relative yields for the loose side.
            for (const std::string& name : entry.path) path += (path.empty() ? "" : "/") + name;
            packed[path] = entry.record.IsDirectory();
            struct stat info;
            EXPECT_EQ(stat((Build + "/media/" + path).c_str(), &info), 0) << path;
            EXPECT_EQ(entry.record.written, kva::WindowsFileTime(info.st_mtim)) << path;
            if (!entry.record.IsDirectory()) {
                Bytes contents;
                std::string damage;
                EXPECT_TRUE(reader.Contents(entry.record, contents, damage)) << path << ": " << damage;
                // Compared inside EXPECT_TRUE, since EXPECT_EQ would print the bytes of both files
                // on a mismatch.
                EXPECT_TRUE(contents == ReadFile(Build + "/media/" + path)) << path;
            }
            return true;
        },
        [](const kva::VisitedEntry&) { return true; }, error))
        << error;
    std::map<std::string, bool> loose;
    for (const auto& entry : fs::recursive_directory_iterator(Build + "/media"))
        loose[fs::relative(entry.path(), Build + "/media").string()] = entry.is_directory();
    // Fails on an entry found on one side only, and on a path that is a folder on one side and a
    // file on the other.
    EXPECT_EQ(packed, loose);
}

struct Play {
    std::string trace;
    std::map<std::string, Bytes> frames;
    std::string sounds;
};

// Title, into a match, a serve and some play; the trace, every dumped frame
// and the sound log are kept.
Play PlayIn(const std::string& game) {
    const std::string script =
        "500 tap SPACE\n620 tap SPACE\n760 tap A\n800 down LEFT\n840 up LEFT\n";
    WriteFile(game + "/script.txt", Bytes(script.begin(), script.end()));
    fs::create_directories(game + "/dump");
    // The cd comes first because the script, trace, sound log and dump paths are relative, which
    // keeps each run's results in its own folder. The dummy drivers let it run without a display
    // or sound device, and the fixed seed keeps the runs comparable.
    const std::string command = "cd '" + game + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" +
                                std::string(TESSEL_HEADLESS) +
                                "' --seed 7 --frames 950 --script script.txt --trace trace.txt --sound-log sounds.txt"
                                " --dump dump --dump-at 100,250,450,650,900 >/dev/null 2>&1";
    const int status = system(command.c_str());
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << game;
    Play play;
    const Bytes trace = ReadFile(game + "/trace.txt"), sounds = ReadFile(game + "/sounds.txt");
    play.trace.assign(trace.begin(), trace.end());
    play.sounds.assign(sounds.begin(), sounds.end());
    // Keyed by bare file name, so that frames from different game folders can match.
    for (const auto& entry : fs::directory_iterator(game + "/dump"))
        play.frames[entry.path().filename().string()] = ReadFile(entry.path());
    return play;
}

TEST(MediaArchive, ScenesPlayTheSameFromTheArchiveAsFromLooseFiles) {
    TempFolder temp;
    fs::create_directories(temp / "archive");
    fs::create_directories(temp / "loose");
    fs::create_directories(temp / "none");
    fs::copy_file(Build + "/media.K-VA", temp / "archive/media.K-VA");
    fs::copy(Build + "/media", temp / "loose/media", fs::copy_options::recursive);

    const Play from_archive = PlayIn(temp / "archive");
    const Play from_loose = PlayIn(temp / "loose");
    const Play without_media = PlayIn(temp / "none");

    EXPECT_NE(from_archive.trace.find("scene=2"), std::string::npos) << "the script should reach a match";
    // One frame for each of the five numbers given to --dump-at; without this check, two empty
    // dumps would compare equal.
    EXPECT_EQ(from_archive.frames.size(), 5u);
    EXPECT_TRUE(from_archive.trace == from_loose.trace);
    EXPECT_TRUE(from_archive.sounds == from_loose.sounds);
    EXPECT_TRUE(from_archive.frames == from_loose.frames);
    // Without media the pictures are missing: what matched above was the media.
    EXPECT_FALSE(from_archive.frames == without_media.frames);
}

}  // namespace
