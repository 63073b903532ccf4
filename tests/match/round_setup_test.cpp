// SetupRound: layouts from block.txt, random and s-random, starting state,
// move steps, block pictures, and what a set-up leaves alone.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "match/match.h"
#include "match/match_internal.h"
#include "shell/shell.h"
#include "tests/common/hang_guard.h"
#include "tests/match/fake_kit.h"

using fake::kit;
namespace fs = std::filesystem;

namespace {

// The rows are parted by newlines and the last row has none, which matters because the created
// file is compared byte for byte. Another test parses the same text for its expected numbers, so
// an edit here changes both.
const char ExpectedDefaultFile[] =
    "3 1 1 1 1 1 1 1 1 3\n2 5 4 4 4 4 4 4 5 2\n2 4 7 6 6 6 6 7 4 2\n2 4 6 9 8 8 9 6 4 2\n"
    "2 4 6 8 10 10 8 6 4 2\n2 4 6 8 10 10 8 6 4 2\n2 4 6 9 8 8 9 6 4 2\n2 4 7 6 6 6 6 7 4 2\n"
    "2 5 4 4 4 4 4 4 5 2\n3 1 1 1 1 1 1 1 1 3";

// Each test runs in a fresh working directory of its own.
class SetupRoundTest : public MatchTest {
protected:
    // The layout is opened by the relative name block.txt, so changing the working directory is
    // what keeps the tests apart. mkdtemp writes the finished name into its argument, which
    // therefore has to be a writable array and not a string literal.
    void SetUp() override {
        MatchTest::SetUp();
        old_dir_ = fs::current_path();
        char pattern[] = "/tmp/tessel-match-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The old directory is restored first, so that the process is not standing in the one
        // about to be deleted. The error code overload keeps a failed clean-up from throwing.
        fs::current_path(old_dir_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // The stream is a temporary that is closed at the end of the statement, so the text is in the
    // file before SetupRound opens it. An older block.txt is cut to nothing first.
    static void WriteLayout(const std::string& text) { std::ofstream("block.txt", std::ios::binary) << text; }
    // A file that cannot be opened gives an empty string here, not an error.
    static std::string ReadFile(const char* path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The 100 values in reading order, row by row.
    static std::vector<int> Values() {
        std::vector<int> values;
        for (int row = 0; row < 10; ++row) {
            for (int column = 0; column < 10; ++column) values.push_back(block[column][row].value);
        }
        return values;
    }
    // Each number is followed by a space, the last one too, so the result can be joined directly
    // to more text.
    static std::string Repeat(const std::string& number, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += number + " ";
        return text;
    }
    fs::path old_dir_, dir_;
};

TEST_F(SetupRoundTest, MissingFileIsCreatedByteForByteAndUsed) {
    SetupRound();
    EXPECT_EQ(ReadFile("block.txt"), ExpectedDefaultFile);
    EXPECT_EQ(block[0][0].value, 3);
    // The first index is the column. The layout holds 1 at column 1 of row 0 but 2 at column 0 of
    // row 1, so swapped indices would show up here.
    EXPECT_EQ(block[1][0].value, 1);
    EXPECT_EQ(block[4][4].value, 10);
    EXPECT_EQ(block[5][5].value, 10);
    EXPECT_EQ(block[3][3].value, 9);
    EXPECT_EQ(block[9][9].value, 3);
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) EXPECT_EQ(block[column][row].state, 1);
    }
    ASSERT_EQ(kit.derived.size(), 100u);
    // Kind 10 is the first picture of the sheet's second row; kind 3 the
    // fourth of the first.
    const fake::Derived& centre = kit.derived[4 * 10 + 4];
    EXPECT_EQ(centre.handle, block[4][4].image);
    EXPECT_EQ(centre.x, 0);
    EXPECT_EQ(centre.y, 24);
    EXPECT_EQ(kit.derived[0].x, 72);
    EXPECT_EQ(kit.derived[0].y, 0);
    for (const fake::Derived& d : kit.derived) {
        EXPECT_EQ(d.w, 24);
        EXPECT_EQ(d.h, 24);
        EXPECT_EQ(d.source, images.block_sheet);
    }
}

TEST_F(SetupRoundTest, ExistingFileIsNeverRewritten) {
    // The blank lines and words after the hundredth number would be lost in any rewrite, so
    // comparing the whole text exposes one. They must not upset the reading either.
    const std::string text = Repeat("2", 100) + "\n\n# trailing words\n";
    WriteLayout(text);
    SetupRound();
    EXPECT_EQ(ReadFile("block.txt"), text);
    EXPECT_EQ(Values(), std::vector<int>(100, 2));
}

TEST_F(SetupRoundTest, OnlyTheFirstHundredNumbersCountWhateverTheLineBreaks) {
    std::string text;
    // The breaks fall after every seventh number and not every tenth, so they cannot line up with
    // the rows. The 101st number is 1 and has to be ignored.
    for (int i = 0; i < 101; ++i) text += std::to_string(i % 99) + (i % 7 == 0 ? "\n" : i % 3 ? "\t " : "  ");
    WriteLayout(text);
    SetupRound();
    std::vector<int> expected;
    for (int i = 0; i < 100; ++i) expected.push_back(i % 99);
    EXPECT_EQ(Values(), expected);
    EXPECT_EQ(block[3][2].value, 23);   // row-major: 24th number is column 3 of row 2
}

// Kinds run from 0 to 99. The largest and smallest int can be read but are no kinds, so their
// cells are empty like those of -1, 100 and -7. Five empty cells leave 100 - 5 = 95 pictures.
TEST_F(SetupRoundTest, NumbersOutsideTheKindsLeaveEmptyCells) {
    WriteLayout("-1 100 -7 0 99 +5 2147483647 -2147483648 " + Repeat("4", 92));
    SetupRound();
    for (int column : {0, 1, 2, 6, 7}) {
        EXPECT_EQ(block[column][0].state, 0) << column;
        EXPECT_EQ(block[column][0].image, -1) << column;
    }
    EXPECT_EQ(block[3][0].state, 1);   // kind 0 stands
    EXPECT_EQ(block[4][0].state, 1);
    EXPECT_EQ(block[5][0].value, 5);
    EXPECT_EQ(kit.derived.size(), 95u);
    const fake::Derived& kind0 = kit.derived[0];
    EXPECT_EQ(kind0.handle, block[3][0].image);
    EXPECT_EQ(kind0.x, 0);
    EXPECT_EQ(kind0.y, 0);
    // Empty cells add no entry, so the second picture belongs to the fifth cell. Kind 99 is the
    // last on the sheet, at 9 * 24 = 216 both ways.
    const fake::Derived& kind99 = kit.derived[1];
    EXPECT_EQ(kind99.x, 216);
    EXPECT_EQ(kind99.y, 216);
}

// The values one below the smallest int and one above the largest are stored as -1, as is the far
// longer number. Plain stream extraction would fail at the first of them and lose the 7 and 8 that
// follow.
TEST_F(SetupRoundTest, NumbersTooLargeForAnIntAreEmptyAndReadingGoesOn) {
    WriteLayout("99999999999999999999999 7 -2147483649 8 2147483648 " + Repeat("6", 95));
    SetupRound();
    std::vector<int> expected = {-1, 7, -1, 8, -1};
    expected.resize(100, 6);
    EXPECT_EQ(Values(), expected);
    EXPECT_EQ(block[0][0].state, 0);
    EXPECT_EQ(block[1][0].state, 1);
}

// Reading stops at the first thing that is no number, and cells not reached keep what they held.
// From "12abc 5" the 12 is taken and the 5 is never seen.
TEST_F(SetupRoundTest, ShortOrBrokenFilesKeepTheEarlierValues) {
    WriteLayout(Repeat("7", 100));
    SetupRound();
    struct Case { const char* text; std::vector<int> head; const char* what; };
    const Case cases[] = {
        {"1 2 x 3", {1, 2}, "a word stops the reading"},
        {"1 2 3", {1, 2, 3}, "the file ends early"},
        {"12abc 5", {12}, "digits followed by letters"},
        {"4 - 5", {4}, "a lone sign"},
        {"4 +5 -0", {4, 5, 0}, "signs"},
        {"", {}, "empty file"},
    };
    for (const Case& c : cases) {
        for (auto& column : block) {
            // The values are put back to 7 before each case, otherwise numbers read in one case
            // would pass for kept values in the next.
            for (FieldObject& cell : column) cell.value = 7;
        }
        WriteLayout(c.text);
        SetupRound();
        std::vector<int> expected = c.head;
        expected.resize(100, 7);
        EXPECT_EQ(Values(), expected) << c.what;
    }
}

// The file exists, so the default layout is not used. The cells keep their starting value 0, which
// is a valid kind, so the blocks stand.
TEST_F(SetupRoundTest, EmptyFileOnTheFirstRoundGivesKindZeroEverywhere) {
    WriteLayout(" \n ");
    SetupRound();
    EXPECT_EQ(Values(), std::vector<int>(100, 0));
    EXPECT_EQ(block[6][8].state, 1);
}

TEST_F(SetupRoundTest, UnreachableFileFallsBackToTheDefaultLayoutInMemory) {
    // A working directory that no longer exists: block.txt can be neither
    // opened nor created, not even by root.
    fs::path gone = dir_ / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    // Linux allows the current directory to be removed, after which relative names in it can no
    // longer be opened or created.
    fs::remove(gone);
    SetupRound();
    fs::current_path(dir_);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(block[0][0].value, 3);
    EXPECT_EQ(block[4][4].value, 10);
    EXPECT_EQ(block[9][9].value, 3);
    EXPECT_EQ(block[9][9].state, 1);
}

TEST_F(SetupRoundTest, AnExistingFileThatCannotBeReadIsNeverRewritten) {
    // A link to a file that is not there: block.txt stands but cannot be
    // opened for reading (this holds for root too). Creating it would write
    // through the link.
    fs::create_symlink("elsewhere.txt", "block.txt");
    SetupRound();
    // The existence check follows links, so this shows that nothing was written through the link.
    // The next check looks at the link itself and shows that it was not replaced by a file.
    EXPECT_FALSE(fs::exists("elsewhere.txt"));
    EXPECT_TRUE(fs::is_symlink("block.txt"));
    EXPECT_EQ(block[0][0].value, 3);   // the built-in layout
    EXPECT_EQ(block[4][4].value, 10);
}

// A block.txt that is no regular file is neither read nor replaced, and the
// built-in layout is used: a FIFO (an open for reading would wait for a
// writer), a device node (it would read as empty), a directory.
TEST_F(SetupRoundTest, ANameThatIsNoRegularFileGivesTheBuiltInLayout) {
    std::vector<int> built_in;
    std::istringstream numbers(ExpectedDefaultFile);
    for (int value; numbers >> value;) built_in.push_back(value);
    ASSERT_EQ(built_in.size(), 100u);
    enum Kind { Fifo, Device, Directory };
    struct Case { const char* label; Kind kind; bool through_link; };
    const Case cases[] = {
        {"FIFO", Fifo, false}, {"link to a FIFO", Fifo, true}, {"device", Device, false}, {"directory", Directory, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Removing a link leaves its target in place, so both names are cleared before the next
        // case makes its own.
        fs::remove_all("block.txt");
        fs::remove_all("thing");
        const char* thing = c.through_link ? "thing" : "block.txt";
        int made = 0;
        switch (c.kind) {
        case Fifo: made = mkfifo(thing, 0666); break;
        case Device: made = mknod(thing, S_IFCHR | 0666, makedev(1, 3)); break;   // the null device's numbers
        case Directory: made = mkdir(thing, 0755); break;
        }
        // Only the device case may be skipped. If a FIFO or directory cannot be made, the
        // assertion below fails the test.
        if (made != 0 && c.kind == Device) continue;   // no device nodes without the privilege
        ASSERT_EQ(made, 0);
        if (c.through_link) fs::create_symlink("thing", "block.txt");
        // The built-in layout holds no 42, so a cell that merely kept its earlier value would be
        // noticed.
        for (auto& column : block)
            for (FieldObject& cell : column) cell.value = 42;
        {
            // The inner block ends the guard's life as soon as SetupRound returns, so it covers
            // that call and not the checks after it.
            HangGuard guard;
            SetupRound();
        }
        EXPECT_EQ(Values(), built_in);
        struct stat after;
        ASSERT_EQ(stat(thing, &after), 0);
        EXPECT_FALSE(S_ISREG(after.st_mode));
    }
}

// With random the limit is 100 and 1 is taken off, giving -1 to 99, so cells can be empty. With
// s_random the draw from 0 to 99 is used as it is, and each cell gets a block. Neither mode
// creates block.txt.
TEST_F(SetupRoundTest, RandomLayoutsDrawEveryCellAndLeaveTheFileAlone) {
    struct Case { int random, s_random, limit; };
    for (const Case& c : {Case{1, 0, 100}, Case{0, 1, 99}}) {
        fake::Reset();
        ModeFlags.random = c.random;
        ModeFlags.s_random = c.s_random;
        for (int i = 0; i < 100; ++i) kit.random_values.push_back(i == 0 ? 0 : i % 98);
        SetupRound();
        EXPECT_FALSE(fs::exists("block.txt"));
        EXPECT_EQ(kit.random_limits, std::vector<int>(100, c.limit));
        // random: draw minus 1, so the first cell (draw 0) is empty
        EXPECT_EQ(block[0][0].value, c.random ? -1 : 0);
        EXPECT_EQ(block[0][0].state, c.random ? 0 : 1);
        EXPECT_EQ(block[3][1].value, c.random ? 12 : 13);   // 14th draw, row 1 column 3
    }
}

// The bottom paddle's step is 1.5 times the speed setting, as in 7 * 1.5 = 10.5, and the top
// paddle's step is the computer level unchanged.
TEST_F(SetupRoundTest, StartingStateAndMoveSteps) {
    struct Case { int speed, cpu; float step0, step1; };
    const Case cases[] = {{1, 99, 1.5f, 1}, {99, 5, 148.5f, 5}, {4, 3, 6, 3}, {7, 7, 10.5f, 7}};
    for (const Case& c : cases) {
        fake::Reset();
        SaveData.speed = c.speed;
        SaveData.cpu_level = c.cpu;
        // The fields are filled with values a round must not start with, so the zeros checked
        // later can only come from SetupRound.
        score[0] = 10; score[1] = 20;
        pending[0] = 3; pending[1] = 4;
        combo[0] = 5; combo[1] = 6;
        paddle[0].state = paddle[1].state = 0;
        ball.state = OpponentBall;
        all_cleared = 1;
        paused = 1;
        SetupRound();
        EXPECT_EQ(paddle[0].vx, c.step0);
        EXPECT_EQ(paddle[1].vx, c.step1);
        for (int side = 0; side < 2; ++side) {
            EXPECT_EQ(score[side], 0);
            EXPECT_EQ(pending[side], 0);
            EXPECT_EQ(combo[side], 0);
            EXPECT_EQ(paddle[side].state, 1);
        }
        // Both paddles and the ball start centred on column 200: 176 + 48 / 2 and 192 + 16 / 2.
        EXPECT_EQ(paddle[0].x, 176.0f);
        EXPECT_EQ(paddle[0].y, 444.0f);
        EXPECT_EQ(paddle[1].x, 176.0f);
        EXPECT_EQ(paddle[1].y, 29.0f);
        EXPECT_EQ(ball.x, 192.0f);
        EXPECT_EQ(ball.y, 459.0f);
        EXPECT_EQ(ball.state, NotInPlay);
        EXPECT_EQ(all_cleared, 0);
        EXPECT_EQ(paused, 0);
        auto loads = fake::SoundsOf("load");
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].path, "media\\bgm\\Galaxy_loop.ogg");
        EXPECT_EQ(loads[0].mode, 3);   // three voices
        EXPECT_EQ(music_slot, loads[0].handle);
    }
}

// A cell's left edge is 75 + 24 * column and its top is 120 + 24 * row, so column 3 of row 7
// starts at 147 and 288. Because both edges count as part of a box, neighbouring blocks overlap by
// one line.
TEST_F(SetupRoundTest, BlockGeometry) {
    SetupRound();
    struct Case { int column, row, left, top; };
    for (const Case& c : {Case{0, 0, 75, 120}, Case{9, 0, 291, 120}, Case{3, 7, 147, 288}, Case{9, 9, 291, 336}}) {
        const FieldObject& cell = block[c.column][c.row];
        EXPECT_EQ(cell.x, static_cast<float>(c.left));
        EXPECT_EQ(cell.y, static_cast<float>(c.top));
        EXPECT_EQ(cell.left, c.left);
        EXPECT_EQ(cell.top, c.top);
        EXPECT_EQ(cell.right, c.left + 24);
        EXPECT_EQ(cell.bottom, c.top + 24);
    }
    EXPECT_EQ(block[0][0].right, block[1][0].left);   // neighbours share the edge line
}

// The values are nonzero so that a reset would be seen. A leftover velocity does not move the
// ball, since MoveBall leaves a ball that is not in play where it is, and a serve writes both
// components anew.
TEST_F(SetupRoundTest, LeavesContactCountdownDriftVelocityAndRestartAlone) {
    contact[2][3] = SameRow;
    rollup_countdown = 4;
    drift_right = 1;
    ball.vx = -2.5f;
    ball.vy = 3.25f;
    restart_requested = 1;
    SetupRound();
    EXPECT_EQ(contact[2][3], SameRow);
    EXPECT_EQ(rollup_countdown, 4);
    EXPECT_EQ(drift_right, 1);
    EXPECT_EQ(ball.vx, -2.5f);
    EXPECT_EQ(ball.vy, 3.25f);
    EXPECT_EQ(restart_requested, 1);
}

TEST_F(SetupRoundTest, EachSetUpReleasesOnlyThePicturesItCut) {
    WriteLayout("-1 " + Repeat("5", 99));
    block[0][0].image = 0;   // zero from start-up: never cut, never released
    SetupRound();
    EXPECT_TRUE(kit.deleted_images.empty());
    // The handles are copied now, before another set-up cuts more pictures, and serve as the exact
    // list the next set-up must release.
    std::vector<int> first;
    for (const fake::Derived& d : kit.derived) first.push_back(d.handle);
    ASSERT_EQ(first.size(), 99u);

    // The empty cell moves from the first place to the second, so the set-up has to release by the
    // old pictures and not by the new layout.
    WriteLayout("6 -1 " + Repeat("5", 98));
    SetupRound();
    EXPECT_EQ(kit.deleted_images, first);   // the 99 earlier pictures, in cell order
    EXPECT_EQ(block[1][0].image, -1);
    kit.deleted_images.clear();
    SetupRound();
    EXPECT_EQ(kit.deleted_images.size(), 99u);
    // A cell without a picture holds -1, and that value must not be handed over for release.
    EXPECT_EQ(std::count(kit.deleted_images.begin(), kit.deleted_images.end(), -1), 0);
}

}  // namespace
