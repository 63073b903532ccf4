// The one line that --verify prints about a replay's playback.
#include <string>

#include "runner.h"
#include "match/match.h"
#include "shell/shell.h"

namespace {

// 5432 as "5,432".
std::string Grouped(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    // Commas go in from the right, so an insertion never shifts the positions still to come:
    // 1234567 gets one at 4, then at 1, giving "1,234,567".
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return value < 0 ? "-" + digits : digits;
}

// Bit n of `parts` selects ReplayPartNames[n], so 5 lists entries 0 and 2.
std::string PartList(int parts) {
    std::string names;
    for (int part = 0; part < 6; ++part) {
        if (!(parts >> part & 1)) continue;
        if (!names.empty()) names += ", ";
        names += ReplayPartNames[part];
    }
    return names;
}

}  // namespace

// Tests for a mismatch first, then for playback that stopped early, and reports success only when
// neither applies. It reads the globals `replay_verdict` and `score`, so it has to run after the
// game.
bool ReplayVerdictLine(const std::string& path, std::string& line) {
    const ReplayVerdictRecord& verdict = replay_verdict;
    line = "replay " + path + ": ";
    if (verdict.mismatch_frame != 0) {
        // A mismatch frame of 0 means no mismatch. A check number of 0 beside a nonzero frame
        // means that no numbered check failed, and the frame then tells an early end from a
        // difference at the end.
        if (verdict.mismatch_check != 0) {
            line += "differs at frame " + Grouped(verdict.mismatch_frame) + " (check " +
                    Grouped(verdict.mismatch_check) + " of " + Grouped(verdict.checks) +
                    "): " + PartList(verdict.mismatch_parts);
        } else if (verdict.mismatch_frame < verdict.frames) {
            line += "the match ends at frame " + Grouped(verdict.mismatch_frame) + ", the recording at frame " +
                    Grouped(verdict.frames);
        } else {
            line += "differs at its end, frame " + Grouped(verdict.mismatch_frame) + ": " +
                    PartList(verdict.mismatch_parts);
        }
        return false;
    }
    if (verdict.played != verdict.frames) {
        line += "stopped at frame " + Grouped(verdict.played) + " of " + Grouped(verdict.frames) + ", " +
                Grouped(verdict.checks_held) + " checks held";
        return false;
    }
    line += Grouped(verdict.frames) + " frames, scores " + Grouped(static_cast<long long>(score[0])) + " to " +
            Grouped(static_cast<long long>(score[1])) + ", all " + Grouped(verdict.checks) + " checks hold";
    return true;
}
