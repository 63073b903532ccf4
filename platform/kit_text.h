// The kit's built-in font: 16 pixels high, fixed pitch, 8 pixels per
// single-byte character, 16 per two-byte Shift-JIS character. Text follows
// the blend mode and the draw brightness (tint), as images do.
#pragma once

unsigned KitColor(int r, int g, int b);
int KitDrawText(int x, int y, unsigned color, const char* text);
int KitDrawFormat(int x, int y, unsigned color, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int KitTextWidth(const char* text, int length);   // length in bytes
int KitFormatWidth(const char* format, ...) __attribute__((format(printf, 1, 2)));
