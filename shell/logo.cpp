// The logo scene: a sound, then the logo fades in over 240 frames and out
// over 60, then the title scene starts. No key skips it.
#include "shell/shell.h"
#include "platform/kit_draw.h"
#include "platform/kit_sound.h"

namespace LogoPhase {
enum { Starting = 0, FadingIn = 1, FadingOut = 2 };
}

void StepLogo()
{
    switch (shell.sub_state) {
    case LogoPhase::Starting:
        KitPlaySoundFile("media\\se\\warp1.wav", KitPlayBack);
        shell.sub_state = LogoPhase::FadingIn;
        shell.fade_level = 0.0f;
        break;
    case LogoPhase::FadingIn:
        // 17/16 per frame: exactly 255 after 240 frames.
        if (shell.fade_level < 255.0f) shell.fade_level += 1.0625f;
        if (shell.fade_level >= 255.0f) shell.sub_state = LogoPhase::FadingOut;
        break;
    case LogoPhase::FadingOut:
        // 17/4 per frame: exactly 0 after 60 frames.
        shell.fade_level -= 4.25f;
        break;
    }

    ApplyFade();
    KitDrawImage(0, 213, images.logo, 1);

    if (shell.fade_level <= 0.0f && shell.sub_state == LogoPhase::FadingOut) {
        shell.scene = Title;
        shell.sub_state = 0;
        shell.fade_level = 0.0f;
        KitSetBlendMode(KitBlendNone, 0);
    }
}
