// Drawing of the playfield: frame, score panel, blocks, paddles, ball, pause.
#include "match/match.h"
#include "platform/kit_draw.h"
#include "shell/shell.h"

// Draws the match state without changing it, so fades, play and pause can all use it. DrawNumber
// works from the rightmost digit to the left and fills its full width with leading zeros: 42 in
// four digits at x 400 puts 2 at 490, 4 at 460 and zeros at 430 and 400. Digits beyond the width
// are dropped. In DrawField the order matters, as later pictures cover earlier ones.
void DrawNumber(int value, int x, int y, int digits) {
    int position = x + 30 * (digits - 1);
    for (int i = 0; i < digits; ++i) {
        int digit = value % 10;
        if (digit < 0) digit = -digit;   // a negative value shows its magnitude's digits
        KitDrawImage(position, y, images.digit[digit], 1);
        position -= 30;
        value /= 10;
    }
}

void DrawField() {
    KitDrawImage(0, 0, images.frame, 1);

    KitSetDrawBright(0, 0, 255);
    DrawNumber(static_cast<int>(score[1]), 400, 0, 8);
    DrawNumber(static_cast<int>(combo[1]), 580, 60, 2);

    KitSetDrawBright(0, 255, 0);
    DrawNumber(SaveData.speed, 580, 180, 2);
    if (ModeFlags.battle) {
        KitDrawImage(580, 240, images.battle, 1);
    } else {
        DrawNumber(SaveData.cpu_level, 580, 240, 2);
    }

    KitSetDrawBright(255, 0, 0);
    DrawNumber(static_cast<int>(combo[0]), 580, 360, 2);
    DrawNumber(static_cast<int>(score[0]), 400, 420, 8);

    // Back to full brightness, or the blocks, paddles and ball would take the red of the lower
    // numbers.
    KitSetDrawBright(255, 255, 255);

    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            const FieldObject& cell = block[column][row];
            if (cell.state == 1) KitDrawImage(static_cast<int>(cell.x), static_cast<int>(cell.y), cell.image, 1);
        }
    }

    for (const FieldObject& bar : paddle) {
        KitDrawImage(static_cast<int>(bar.x), static_cast<int>(bar.y), bar.image, 1);
    }

    if (ball.state != NotInPlay) {
        // Codes 10 and 11 share the pictures of 0 and 1. The range check keeps any other code from
        // becoming an index.
        int side = ball.state % 10;
        if (side == 0 || side == 1) {
            KitDrawImage(static_cast<int>(ball.x), static_cast<int>(ball.y), images.ball[side], 1);
        }
    }

    if (paused == 1) KitDrawImage(5, 193, images.pause, 1);
}
