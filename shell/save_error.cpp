// The save-error screen: shown instead of the logo when the save file carries
// its error flag. It has no way out; Escape or closing the window ends the run.
#include "shell/shell.h"
#include "platform/kit_draw.h"
#include "platform/kit_language.h"
#include "platform/kit_sound.h"
#include "platform/kit_text.h"

namespace SaveErrorPhase {
enum { Starting = 0, Showing = 1 };
}

namespace {

struct WarningLine {
    int y;
    const char* text;     // Shift-JIS, as drawn when nobody chose a language
    const char* source;   // the same text in UTF-8: its key in the catalogs
};

// The line at y 64 stays empty. A translation of a line says what happened,
// where the save file is and what deleting it costs, in the same places.
const WarningLine warning_lines[] = {
    {0, "ERROR!", nullptr},
    {16, "\x83\x5a\x81\x5b\x83\x75\x83\x66\x81\x5b\x83\x5e\x82\xf0\x89\xfc\x91\xa2\x82\xb5"
         "\x82\xbd\x89\xc2\x94\x5c\x90\xab\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42",
     KitTextSource("セーブデータを改造した可能性があります。")},
    {32, "\x89\xfc\x91\xa2\x82\xb5\x82\xbd\x8f\xea\x8d\x87\x82\xcd"
         "data.dat"
         "\x82\xf0\x8d\xed\x8f\x9c\x82\xb5\x81\x41\x82\xe0\x82\xa4\x88\xea\x93\x78\x8b\x4e"
         "\x93\xae\x82\xb3\x82\xb9\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42",
     // TRANSLATORS: in a translation, {file} stands for the full path of the
     // save file (the game shows this Japanese text itself as it stands).
     KitTextSource("改造した場合はdata.datを削除し、もう一度起動させてください。")},
    {48, "\x81\xa6\x82\xb1\x82\xcc\x8f\xea\x8d\x87\x81\x41\x83\x6e\x83\x43\x83\x58\x83\x52"
         "\x83\x41\x82\xc8\x82\xc7\x82\xcc\x83\x66\x81\x5b\x83\x5e\x82\xaa\x8e\xb8\x82\xed"
         "\x82\xea\x82\xdc\x82\xb7\x81\x42",
     KitTextSource("※この場合、ハイスコアなどのデータが失われます。")},
    {80, "\x90\x53\x93\x96\x82\xbd\x82\xe8\x82\xcc\x82\xc8\x82\xa2\x95\xfb\x82\xcd\x81\x41"
         "K-VA"
         "\x82\xdc\x82\xc5\x82\xa8\x92\x6d\x82\xe7\x82\xb9\x82\xad\x82\xbe\x82\xb3\x82\xa2"
         "\x81\x42",
     KitTextSource("心当たりのない方は、K-VAまでお知らせください。")},
};

}  // namespace

void StepSaveError()
{
    switch (shell.sub_state) {
    case SaveErrorPhase::Starting:
        // The first frame stays black; only the sound marks it.
        KitPlaySoundFile("media\\se\\error2.wav", KitPlayBack);
        shell.sub_state = SaveErrorPhase::Showing;
        break;
    case SaveErrorPhase::Showing: {
        KitSetBlendMode(KitBlendNone, 0);
        const unsigned red = KitColor(255, 0, 0);
        // In the player's language when one was chosen; the save file is
        // named by its full path there, as the player may not know where
        // the game keeps it.
        for (const WarningLine& line : warning_lines)
            KitDrawText(0, line.y, red, line.source ? KitTextShiftJis(line.source, line.text, "Data.dat") : line.text);
        break;
    }
    }
}
