// DrawNumber and DrawField: digits, positions, tints and drawing order.
#include <vector>

#include "match/match.h"
#include "shell/shell.h"
#include "tests/match/fake_kit.h"

using fake::kit;

namespace {

// Digits drawn, as "digit@x,y" from the recording.
std::vector<std::string> DigitsDrawn(size_t from = 0, size_t count = SIZE_MAX) {
    std::vector<std::string> out;
    // `from` is an index into all draws, while `count` limits the digits found. Other images on
    // the way are skipped without counting.
    for (size_t i = from; i < kit.draws.size() && out.size() < count; ++i) {
        const fake::DrawCall& d = kit.draws[i];
        // Relies on the digit handles being consecutive, as the reset sets them.
        if (d.handle >= images.digit[0] && d.handle <= images.digit[9]) {
            out.push_back(std::to_string(d.handle - images.digit[0]) + "@" + std::to_string(d.x) + "," +
                          std::to_string(d.y));
        }
    }
    return out;
}

TEST_F(MatchTest, DrawNumberRightAlignsWithLeadingZeros) {
    struct Case { int value, x, y, digits; std::vector<std::string> drawn; };
    // Digits are drawn from the last to the first, 30 apart, so the first lands at x + 30 *
    // (digits - 1): 400 + 210 = 610 for eight. A value too long for its field loses its leading
    // digits, so 123456789 in eight places shows 23456789.
    const Case cases[] = {
        {1234, 400, 420, 8, {"4@610,420", "3@580,420", "2@550,420", "1@520,420", "0@490,420", "0@460,420",
                             "0@430,420", "0@400,420"}},
        {7, 580, 60, 2, {"7@610,60", "0@580,60"}},
        {99, 580, 360, 2, {"9@610,360", "9@580,360"}},
        {123456789, 0, 0, 8, {"9@210,0", "8@180,0", "7@150,0", "6@120,0", "5@90,0", "4@60,0", "3@30,0",
                              "2@0,0"}},
        {0, 10, 20, 1, {"0@10,20"}},
    };
    for (const Case& c : cases) {
        // The recording would otherwise still hold the digits of the previous case.
        kit.draws.clear();
        DrawNumber(c.value, c.x, c.y, c.digits);
        EXPECT_EQ(DigitsDrawn(), c.drawn) << c.value;
        EXPECT_EQ(kit.draws.size(), c.drawn.size());
    }
}

class DrawFieldTest : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        // Each number on the panel is different, so that a value drawn in another's place shows
        // up.
        SaveData.speed = 12;
        SaveData.cpu_level = 5;
        // The fraction is dropped, not rounded: the panel must show 1234. The paddle at 176.8 and
        // the ball at 100.7 likewise end up at 176 and 100.
        score[0] = 1234.9;
        score[1] = 56;
        combo[0] = 7;
        combo[1] = 99;
        paddle[0] = FieldObject{176.8f, 444, 0, 0, 0, 0, 0, 0, images.bar[0], 1, 0};
        paddle[1] = FieldObject{20, 29, 0, 0, 0, 0, 0, 0, images.bar[1], 1, 0};
        ball.x = 100.7f;
        ball.y = 200.2f;
        ball.state = PlayerBall;
        // The higher column is in the upper row, so going through the field column by column would
        // draw these two in the wrong order.
        block[2][0].state = 1;   // row 0 is drawn before row 1
        block[2][0].x = 123;
        block[2][0].y = 120;
        block[2][0].image = 900;
        block[0][1].state = 1;
        block[0][1].x = 75;
        block[0][1].y = 144;
        block[0][1].image = 901;
        block[5][5].state = 0;   // gone: not drawn
        block[5][5].image = 902;
    }
};

TEST_F(DrawFieldTest, PanelInItsTintsThenBlocksPaddlesAndBall) {
    DrawField();
    ASSERT_GE(kit.draws.size(), 1u);
    EXPECT_EQ(kit.draws[0].handle, images.frame);
    EXPECT_EQ(kit.draws[0].x, 0);
    EXPECT_EQ(kit.draws[0].r, 255);

    // `first` and `count` are positions in the recording. The frame is draw 0 and the groups
    // follow without gaps: 8 + 2 + 2 + 2 + 2 + 8 = 24 digits, ending at draw 24.
    struct Group { size_t first, count; int r, g, b; std::vector<std::string> digits; };
    const Group groups[] = {
        {1, 8, 0, 0, 255, {"6@610,0", "5@580,0", "0@550,0", "0@520,0", "0@490,0", "0@460,0", "0@430,0", "0@400,0"}},
        {9, 2, 0, 0, 255, {"9@610,60", "9@580,60"}},
        {11, 2, 0, 255, 0, {"2@610,180", "1@580,180"}},
        {13, 2, 0, 255, 0, {"5@610,240", "0@580,240"}},
        {15, 2, 255, 0, 0, {"7@610,360", "0@580,360"}},
        {17, 8, 255, 0, 0, {"4@610,420", "3@580,420", "2@550,420", "1@520,420", "0@490,420", "0@460,420",
                            "0@430,420", "0@400,420"}},
    };
    for (const Group& g : groups) {
        // Asking for g.count digits from g.first gives the right ones only because nothing but
        // digits is drawn in between.
        EXPECT_EQ(DigitsDrawn(g.first, g.count), g.digits);
        for (size_t i = g.first; i < g.first + g.count; ++i) {
            EXPECT_EQ(kit.draws[i].r, g.r) << i;
            EXPECT_EQ(kit.draws[i].g, g.g) << i;
            EXPECT_EQ(kit.draws[i].b, g.b) << i;
        }
    }

    struct Sprite { int handle, x, y; };
    const Sprite rest[] = {
        {900, 123, 120}, {901, 75, 144}, {images.bar[0], 176, 444}, {images.bar[1], 20, 29},
        {images.ball[0], 100, 200},
    };
    // 25 draws for the frame and panel, then two blocks, two paddles and the ball. The size is
    // asserted because the loop indexes up to draw 29.
    ASSERT_EQ(kit.draws.size(), 25u + 5u);
    for (size_t i = 0; i < 5; ++i) {
        const fake::DrawCall& d = kit.draws[25 + i];
        EXPECT_EQ(d.handle, rest[i].handle) << i;
        EXPECT_EQ(d.x, rest[i].x) << i;
        EXPECT_EQ(d.y, rest[i].y) << i;
        EXPECT_EQ(d.r + d.g + d.b, 3 * 255) << "untinted " << i;
    }
    // A tint left in force would colour whatever is drawn next, starting with the frame of the
    // following picture.
    EXPECT_EQ(kit.r + kit.g + kit.b, 3 * 255);   // brightness restored
}

TEST_F(DrawFieldTest, BattleMarkReplacesTheCpuLevel) {
    ModeFlags.battle = 1;
    DrawField();
    // Draw 13 is where the CPU level would begin, after the frame, the eight score digits and two
    // groups of two.
    const fake::DrawCall& mark = kit.draws[13];
    EXPECT_EQ(mark.handle, images.battle);
    EXPECT_EQ(mark.x, 580);
    EXPECT_EQ(mark.y, 240);
    EXPECT_EQ(mark.g, 255);
    EXPECT_EQ(mark.r, 0);
    // The mark is one draw where the level took two, so the player's combo moves up from draw 15
    // to 14.
    EXPECT_EQ(DigitsDrawn(14, 2), (std::vector<std::string>{"7@610,360", "0@580,360"}));
}

TEST_F(DrawFieldTest, BallPictureFollowsTheOwnerAndPauseGoesOnTop) {
    struct Case { int state; int handle; };
    // After a miss the ball keeps the picture of the side its points go to: ball[0] for
    // OpponentMissed and ball[1] for PlayerMissed.
    for (const Case& c : {Case{PlayerBall, images.ball[0]}, Case{OpponentMissed, images.ball[0]},
                          Case{OpponentBall, images.ball[1]}, Case{PlayerMissed, images.ball[1]},
                          Case{NotInPlay, -1}}) {
        kit.draws.clear();
        ball.state = c.state;
        DrawField();
        // The ball is drawn after everything else on the field, so the last draw tells which
        // picture was used. Without a ball the last draw is the second paddle.
        const fake::DrawCall& last = kit.draws.back();
        if (c.handle < 0) {
            EXPECT_EQ(last.handle, images.bar[1]) << "no ball before the serve";
        } else {
            EXPECT_EQ(last.handle, c.handle) << c.state;
        }
    }
    // The ball is still NotInPlay from the last case, so the pause picture follows directly after
    // the paddles.
    paused = 1;
    kit.draws.clear();
    DrawField();
    EXPECT_EQ(kit.draws.back().handle, images.pause);
    EXPECT_EQ(kit.draws.back().x, 5);
    EXPECT_EQ(kit.draws.back().y, 193);
}

}  // namespace
