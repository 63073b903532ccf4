// The per-frame trace: the shell state, and the match's while it runs.
#include "match/match.h"
#include "runner.h"
#include "shell/shell.h"

// Appends one text line of name=value pairs to an already open stream per call, reading the game's
// globals without changing them. Shell, settings and mode flags come first; ball, paddle, score
// and cell values follow only while the scene is Match, so lines differ in length.
void WriteTraceLine(FILE* trace, int frame) {
    // The flags print as seven adjacent digits in argument order: battle and chaos at 1 with the
    // rest 0 give 1000100.
    std::fprintf(trace, "frame=%d scene=%d sub=%d fade=%.9g speed=%d cpu=%d flags=%d%d%d%d%d%d%d", frame,
                 shell.scene, shell.sub_state, static_cast<double>(shell.fade_level), SaveData.speed,
                 SaveData.cpu_level, ModeFlags.battle, ModeFlags.full_combo, ModeFlags.random,
                 ModeFlags.s_random, ModeFlags.chaos, ModeFlags.gravity, ModeFlags.speed_mode);
    if (shell.scene == Match) {
        // Counts cells whose state is exactly 1; any other state adds nothing.
        int standing = 0;
        for (auto& column : block)
            for (const FieldObject& cell : column) standing += cell.state == 1;
        // Floats with 9 significant digits and doubles with 17 print exactly.
        std::fprintf(trace,
                     " ball_x=%.9g ball_y=%.9g ball_state=%d vx=%.9g vy=%.9g p0_x=%.9g p1_x=%.9g"
                     " score0=%.17g score1=%.17g pending0=%.17g pending1=%.17g combo0=%.17g combo1=%.17g"
                     " standing=%d all_cleared=%d paused=%d",
                     static_cast<double>(ball.x), static_cast<double>(ball.y), ball.state,
                     static_cast<double>(ball.vx), static_cast<double>(ball.vy),
                     static_cast<double>(paddle[0].x), static_cast<double>(paddle[1].x), score[0], score[1],
                     pending[0], pending[1], combo[0], combo[1], standing, all_cleared, paused);
    }
    // Both kinds of line end here.
    std::fputc('\n', trace);
}
