// Images and sprite drawing onto the back buffer (640 x 480, RGB565).
// Every operation on an invalid or released handle does nothing.
#pragma once

enum KitBlend { KitBlendNone = 0, KitBlendAlpha = 1 };

int KitLoadImage(const char* path);   // handle, or -1
// Cuts an image into `count` pieces of w x h, row by row from the left, into
// handles[0 .. count-1]. 0, or -1 with every handle -1.
int KitLoadDivImage(const char* path, int count, int x_count, int y_count, int w, int h, int* handles);
// A new image showing the rectangle (x, y, w, h) of `source`, sharing its
// pixels; a rectangle running past the source's edge is cut there, one that
// starts outside it gives -1.
int KitDeriveImage(int x, int y, int w, int h, int source);
int KitDeleteImage(int handle);
int KitGetImageSize(int handle, int* w, int* h);
// Draws at its own size; `transparent` honours the alpha channel (or black as
// the transparent colour in images without one).
int KitDrawImage(int x, int y, int handle, int transparent);
// Blend mode for everything drawn afterwards, images and text; param is
// clamped to 0..255.
int KitSetBlendMode(int mode, int param);
// Tint multiplying the colours of every image drawn afterwards; 255,255,255 is none.
int KitSetDrawBright(int r, int g, int b);
