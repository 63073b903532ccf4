// Game pad buttons and sticks as the kit numbers them: the same numbers SDL
// gives a game controller's buttons and axes.
#pragma once

enum KitPadButton {
    KitPadA, KitPadB, KitPadX, KitPadY, KitPadBack, KitPadGuide, KitPadStart,
    KitPadLeftStick, KitPadRightStick, KitPadLeftShoulder, KitPadRightShoulder,
    KitPadUp, KitPadDown, KitPadLeft, KitPadRight,
    KitPadButtonCount
};

enum KitPadAxis { KitPadLeftX, KitPadLeftY, KitPadAxisCount };
