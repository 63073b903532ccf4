// Round set-up: the block layout (block.txt, random or s-random), starting
// positions, move steps and the block pictures cut from the sheet.
#include <cctype>
#include <climits>
#include <cstdio>

#include "archive/plain_file_ops.h"
#include "match/match.h"
#include "match/match_internal.h"
#include "platform/kit_draw.h"
#include "platform/kit_sound.h"
#include "platform/kit_time.h"
#include "shell/shell.h"

const char DefaultBlockLayout[] =
    "3 1 1 1 1 1 1 1 1 3\n"
    "2 5 4 4 4 4 4 4 5 2\n"
    "2 4 7 6 6 6 6 7 4 2\n"
    "2 4 6 9 8 8 9 6 4 2\n"
    "2 4 6 8 10 10 8 6 4 2\n"
    "2 4 6 8 10 10 8 6 4 2\n"
    "2 4 6 9 8 8 9 6 4 2\n"
    "2 4 7 6 6 6 6 7 4 2\n"
    "2 5 4 4 4 4 4 4 5 2\n"
    "3 1 1 1 1 1 1 1 1 3";

bool cell_image_held[10][10];

namespace {

constexpr const char* LayoutPath = "block.txt";
constexpr const char* MatchMusicPath = "media\\bgm\\Galaxy_loop.ogg";
constexpr int EmptyCell = -1;

enum ParseResult { NoNumber, Number, TooLarge };

// One signed decimal integer as "%d" reads it: leading white space skipped,
// an optional sign, then digits. A value outside int is reported instead of
// overflowing; all its digits are consumed so reading can go on after it.
ParseResult ReadInteger(std::FILE* file, int* out) {
    int ch;
    do {
        ch = std::getc(file);
    } while (ch != EOF && std::isspace(ch));
    bool negative = false;
    if (ch == '+' || ch == '-') {
        negative = ch == '-';
        ch = std::getc(file);
    }
    if (ch == EOF || !std::isdigit(ch)) {
        if (ch != EOF) std::ungetc(ch, file);
        return NoNumber;
    }
    long long magnitude = 0;
    bool too_large = false;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; ch != EOF && std::isdigit(ch); ch = std::getc(file)) {
        if (!too_large) {
            magnitude = magnitude * 10 + (ch - '0');
            if (magnitude > limit) too_large = true;
        }
    }
    if (ch != EOF) std::ungetc(ch, file);
    if (too_large) return TooLarge;
    *out = static_cast<int>(negative ? -magnitude : magnitude);
    return Number;
}

// The built-in layout, used when block.txt can be neither read nor created.
void ReadDefaultLayout() {
    std::FILE* memory = fmemopen(const_cast<char*>(DefaultBlockLayout), sizeof(DefaultBlockLayout) - 1, "r");
    if (memory) {
        ReadBlockLayout(memory);
        std::fclose(memory);
    }
}

void LoadLayoutFile() {
    // Only a regular file is read: a FIFO of that name would hold the set-up
    // until a writer came, and a device or a directory holds no layout.
    std::FILE* file = OpenRegularForReading(LayoutPath);
    if (!file) {
        // Created only where no file of that name exists: one that stands
        // but cannot be read (no permission, a link to nowhere, no regular
        // file) is the player's and is never overwritten.
        std::FILE* created = std::fopen(LayoutPath, "wx");
        if (created) {
            std::fputs(DefaultBlockLayout, created);
            std::fclose(created);
            file = OpenRegularForReading(LayoutPath);
        }
    }
    if (!file) {
        ReadDefaultLayout();
        return;
    }
    ReadBlockLayout(file);
    std::fclose(file);
}

void SetCellValue(int index, int value) {
    block[index % 10][index / 10].value = value;
}

void DrawRandomLayout() {
    for (int index = 0; index < 100; ++index) {
        if (ModeFlags.random) {
            SetCellValue(index, KitRandom(100) - 1);
        } else {
            SetCellValue(index, KitRandom(99));
        }
    }
}

void PlaceBlocks() {
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            FieldObject& cell = block[column][row];
            cell.state = 1;
            cell.x = static_cast<float>(75 + 24 * column);
            cell.y = static_cast<float>(120 + 24 * row);
            cell.left = 75 + 24 * column;
            cell.right = cell.left + 24;
            cell.top = 120 + 24 * row;
            cell.bottom = cell.top + 24;
            if (cell_image_held[column][row]) {
                KitDeleteImage(cell.image);
                cell_image_held[column][row] = false;
            }
            if (cell.value < 0 || cell.value > 99) {
                cell.state = 0;
                cell.image = -1;
            } else {
                cell.image = KitDeriveImage(24 * (cell.value % 10), 24 * (cell.value / 10), 24, 24,
                                            images.block_sheet);
                cell_image_held[column][row] = true;
            }
        }
    }
}

}  // namespace

int ReadBlockLayout(std::FILE* text_file) {
    int count = 0;
    while (count < 100) {
        int value = 0;
        ParseResult result = ReadInteger(text_file, &value);
        if (result == NoNumber) break;
        SetCellValue(count, result == Number ? value : EmptyCell);
        ++count;
    }
    return count;
}

void SetupRound() {
    music_slot = KitLoadSound(MatchMusicPath, 3);

    if (ModeFlags.random || ModeFlags.s_random) {
        DrawRandomLayout();
    } else if (!TakeReplayLayout()) {
        LoadLayoutFile();
    }

    for (int side = 0; side < 2; ++side) {
        score[side] = 0;
        pending[side] = 0;
        combo[side] = 0;
        paddle[side].state = 1;
    }

    paddle[0].x = 176;
    paddle[0].y = 444;
    paddle[1].x = 176;
    paddle[1].y = 29;
    ball.x = 192;
    ball.y = 459;

    paddle[0].vx = static_cast<float>(1.5 * SaveData.speed);
    paddle[1].vx = static_cast<float>(SaveData.speed < SaveData.cpu_level ? SaveData.speed : SaveData.cpu_level);
    paddle[0].image = images.bar[0];
    paddle[1].image = images.bar[1];

    ball.state = NotInPlay;
    all_cleared = 0;
    paused = 0;

    PlaceBlocks();
}
