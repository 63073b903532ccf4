// Keyboard: all 256 key states indexed by DirectInput key code.
#pragma once

enum KitKey {
    KitKeyEscape = 0x01, KitKeyBack = 0x0E, KitKeyTab = 0x0F, KitKeyReturn = 0x1C,
    KitKeyA = 0x1E, KitKeyS = 0x1F, KitKeyLShift = 0x2A, KitKeyZ = 0x2C, KitKeyX = 0x2D,
    KitKeyRShift = 0x36, KitKeySpace = 0x39,
    KitKeyF1 = 0x3B, KitKeyF2 = 0x3C, KitKeyF3 = 0x3D, KitKeyF4 = 0x3E, KitKeyF5 = 0x3F,
    KitKeyF6 = 0x40, KitKeyF7 = 0x41, KitKeyF8 = 0x42, KitKeyF9 = 0x43, KitKeyF10 = 0x44,
    KitKeyF11 = 0x57, KitKeyF12 = 0x58,
    KitKeyHome = 0xC7, KitKeyUp = 0xC8, KitKeyLeft = 0xCB, KitKeyRight = 0xCD,
    KitKeyEnd = 0xCF, KitKeyDown = 0xD0, KitKeyDelete = 0xD3,
};

// Fills state[0..255]: non-zero where the key is down. 0, or -1.
int KitGetKeyState(char state[256]);
