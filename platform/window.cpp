// The window and the frame: start and stop of the kit, window messages,
// clearing the back buffer and presenting it.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "archive/file_ops.h"
#include "platform/headless_drive.h"
#include "platform/instance_lock.h"
#include "platform/kit_internal.h"
#include "platform/kit_system.h"
#include "platform/kit_window.h"
#include "platform/window_state.h"

namespace {

// Builds the kit's display layer on SDL and keeps its state in file-level variables, so there is
// one window per process. The setters store mode, title and icon, which are read only when the
// window is made, so they have to come before KitStart. KitStart brings up video, the archive
// layer and audio in that order, and KitStop takes them down in reverse. Each frame,
// KitProcessMessages drains events, which change the closed, focused and minimised flags through
// the Note functions, and KitFlip sends the back buffer through a texture to the screen. Headless
// runs skip the window entirely.
struct WindowDeleter { void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); } };
struct RendererDeleter { void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); } };
struct TextureDeleter { void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); } };

// Members are destroyed in reverse order, texture before renderer before window. SDL frees a
// renderer's textures along with it, so a texture released later would be destroyed twice.
struct Display {
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture;
};

struct WindowSettings {
    bool windowed = false;       // full screen unless told otherwise
    std::string title;
    int icon_id = 0;
};

WindowSettings settings;
Display display;
bool started = false;
bool closed = false;
bool focused = true;
bool minimised = false;
int instance_lock = -1;
// An empty string means no directory was saved, and KitStop then leaves the current directory
// alone.
char start_directory[256] = {};

void FailStart(const char* why) {
    std::fprintf(stderr, "tessel: cannot start: %s\n", why);
}

void SetIcon(SDL_Window* window) {
    kit::IconPixels icon = kit::WindowIcon(settings.icon_id);
    if (icon.width <= 0 || icon.height <= 0 || !icon.argb) return;
    // The surface borrows the icon's pixels instead of copying them, so freeing it leaves them
    // untouched. The pitch is in bytes: an icon 32 pixels wide has rows of 128.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(icon.argb), icon.width, icon.height, 32, icon.width * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

SDL_Window* CreateWindow() {
    const Uint32 shown = SDL_WINDOW_SHOWN;
    if (!settings.windowed) {
        SDL_Window* window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                              SDL_WINDOWPOS_CENTERED, KitScreenWidth, KitScreenHeight,
                                              shown | SDL_WINDOW_FULLSCREEN_DESKTOP);
        if (window) {
            // The pointer is hidden only once the full-screen window exists, so the windowed
            // fallback keeps it visible.
            SDL_ShowCursor(SDL_DISABLE);
            return window;
        }
        // No full-screen mode on this display: run in a window instead.
    }
    return SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            KitScreenWidth, KitScreenHeight, shown);
}

bool OpenDisplay() {
    display.window.reset(CreateWindow());
    if (!display.window) return false;
    SetIcon(display.window.get());
    SDL_Renderer* renderer = SDL_CreateRenderer(display.window.get(), -1, SDL_RENDERER_PRESENTVSYNC);
    // If no renderer with vsync can be made, the software one is tried before giving up.
    if (!renderer) renderer = SDL_CreateRenderer(display.window.get(), -1, SDL_RENDERER_SOFTWARE);
    display.renderer.reset(renderer);
    if (!renderer) return false;
    // The 640 x 480 picture is scaled to fit, aspect kept, black borders.
    SDL_RenderSetLogicalSize(renderer, KitScreenWidth, KitScreenHeight);
    // The texture has the back buffer's 16-bit pixel format, so Present can upload the pixels as
    // they are.
    display.texture.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565,
                                            SDL_TEXTUREACCESS_STREAMING, KitScreenWidth,
                                            KitScreenHeight));
    return display.texture != nullptr;
}

void CloseDisplay() {
    display.texture.reset();
    display.renderer.reset();
    display.window.reset();
}

// Starts SDL and opens the window; false after saying why on stderr.
bool StartVideo() {
    // SDL reads this hint while video starts, so it is set before StartDisplayVideo.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    std::string why;
    if (!kit::StartDisplayVideo(why)) {
        FailStart(why.c_str());
        return false;
    }
    // The lock goes by window title, and -1 means it was not obtained. It is taken before the
    // window opens, so a second copy gives up without showing anything.
    instance_lock = kit::AcquireInstanceLock(settings.title.c_str());
    if (instance_lock == -1) {
        std::string why = "a window titled \"" + settings.title + "\" is already open";
        FailStart(why.c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    if (!OpenDisplay()) {
        // The message is built before the cleanup below, whose SDL calls could replace the error
        // text.
        std::string why = std::string("no window (") + SDL_GetError() + ")";
        FailStart(why.c_str());
        CloseDisplay();
        kit::ReleaseInstanceLock(instance_lock);
        instance_lock = -1;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    SDL_DisableScreenSaver();
    kit::StartKeyWatch();
    kit::StartPads();
    // Text events only while a prompt asks for them.
    SDL_StopTextInput();
    return true;
}

// Undoes StartVideo in reverse. The lock is released only after the window is gone, so a new copy
// cannot start while the old window is still up.
void StopVideo() {
    kit::StopPads();
    kit::StopKeyWatch();
    CloseDisplay();
    SDL_EnableScreenSaver();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    kit::ReleaseInstanceLock(instance_lock);
    instance_lock = -1;
    SDL_Quit();
}

// The events themselves are discarded here; what counts is the window state noted while they are
// fetched.
void DrainEvents() {
    kit::Event event;
    while (kit::NextEvent(event)) {
    }
}

}  // namespace

namespace kit {

bool StartDisplayVideo(std::string& why) {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // A driver named in SDL_VIDEODRIVER skips this test, so a run asking for "dummy" works with
    // neither display variable set.
    if (!asked && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        why = std::string("no display (") + SDL_GetError() + ")";
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing; those
    // are only for runs that ask for them by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    bool invisible = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    // The name is compared without regard to case: asking for "Dummy" and getting "dummy" passes,
    // while getting "offscreen" unasked shuts video down again and fails.
    if (invisible && !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        why = "no display (DISPLAY and WAYLAND_DISPLAY name none that can be opened)";
        return false;
    }
    return true;
}

void NoteWindowClosed() { closed = true; }
bool WindowClosed() { return closed || (Headless() && HeadlessQuitRequested()); }
void NoteWindowFocus(bool on) { focused = on; }
void NoteWindowMinimised(bool on) { minimised = on; }

int Present() {
    if (!started) return -1;
    if (Headless()) {
        HeadlessDeliverKeystroke();
        return 0;
    }
    Surface565& back = BackBuffer();
    SDL_Renderer* renderer = display.renderer.get();
    // The back buffer's pitch counts pixels and SDL wants bytes, so a pitch of 640 becomes 1280.
    if (SDL_UpdateTexture(display.texture.get(), nullptr, back.pixels,
                          back.pitch * static_cast<int>(sizeof(uint16_t))) != 0)
        return -1;
    // The clear covers the whole output, which paints the borders that the scaled picture leaves
    // free.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, display.texture.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer);   // waits for the vertical blank
    return 0;
}

}  // namespace kit

void KitSetWindowMode(int windowed) { settings.windowed = windowed != 0; }
void KitSetWindowTitle(const char* title) { settings.title = title ? title : ""; }
void KitSetWindowIcon(int resource_id) { settings.icon_id = resource_id; }

int KitStart() {
    if (started) return -1;
    // Resets what an earlier run left behind; otherwise a restart after a closed window would
    // report closed at once.
    closed = false;
    focused = true;
    minimised = false;
    // The headless drive opens no window, so it takes no instance lock either.
    if (!kit::Headless() && !StartVideo()) return -1;
    // The archive layer reports through the kit's error log.
    SetArchiveErrorLog(KitErrorLog);
    StartArchiveLayer();
    // Installs the file-operation set that the archive settings ask for.
    SetArchiveUse(CurrentArchiveSettings().use_archives);
    start_directory[0] = '\0';
    // The directory is read through the file operations just installed, and KitStop restores it
    // through the current set before the archive layer stops.
    CurrentFileOps().get_current_dir(start_directory);
    kit::StartAudio();
    started = true;
    return 0;
}

int KitStop() {
    if (!started) return -1;
    kit::StopAudio();
    if (start_directory[0]) CurrentFileOps().set_current_dir(start_directory);
    StopArchiveLayer();
    if (!kit::Headless()) StopVideo();
    started = false;
    return 0;
}

int KitProcessMessages() {
    if (!started) return -1;
    DrainEvents();
    if (!kit::Headless()) {
        // While the window is minimised or in the background the whole game
        // waits here.
        while (!closed && (minimised || !focused)) {
            // The pause keeps the wait from using a full processor core. Draining on each turn is
            // what lets focus return or a close request end the loop.
            SDL_Delay(10);
            DrainEvents();
        }
    }
    return kit::WindowClosed() ? -1 : 0;
}

int KitSelectBackBuffer() { return started ? 0 : -1; }

int KitClearScreen() {
    kit::Surface565& back = kit::BackBuffer();
    if (!back.pixels) return 0;
    // Rows are cleared one at a time because the pitch may exceed the width. With width 640 and
    // pitch 704, row 2 starts at pixel 1408 and only its first 1280 bytes are zeroed.
    for (int y = 0; y < back.height; ++y)
        std::memset(back.pixels + static_cast<size_t>(y) * back.pitch, 0,
                    static_cast<size_t>(back.width) * sizeof(uint16_t));
    return 0;
}

int KitFlip() { return kit::Present(); }
