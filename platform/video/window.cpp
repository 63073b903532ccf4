// The window and the frame: start and stop of the kit, window messages,
// clearing the back buffer and presenting it.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "archive/file_ops.h"
#include "platform/headless/headless_drive.h"
#include "platform/input/input.h"
#include "platform/kit_internal.h"
#include "platform/kit_language.h"
#include "platform/kit_system.h"
#include "platform/kit_window.h"
#include "platform/language/language.h"
#include "platform/layer/layer.h"
#include "platform/system/instance_lock.h"
#include "platform/video/presenter.h"
#include "platform/video/scaling.h"
#include "platform/video/video.h"

namespace {

struct WindowDeleter { void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); } };
struct RendererDeleter { void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); } };

struct Display {
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    std::unique_ptr<kit::Presenter> presenter;
    bool full_screen_toggle_asked = false;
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
char start_directory[256] = {};

void FailStart(const char* why) {
    KitReportStartFailure(kit::FormatText(KitText("cannot start: %s"), why).c_str());
}

void SetIcon(SDL_Window* window) {
    kit::IconPixels icon = kit::WindowIcon(settings.icon_id);
    if (icon.width <= 0 || icon.height <= 0 || !icon.argb) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(icon.argb), icon.width, icon.height, 32, icon.width * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// The display the window is on (or will open on) and its usable area.
bool UsableArea(SDL_Window* window, int& display_index, SDL_Rect& usable) {
    display_index = window ? std::max(0, SDL_GetWindowDisplayIndex(window)) : 0;
    return SDL_GetDisplayUsableBounds(display_index, &usable) == 0;
}

// The window opens at the largest whole multiple of 640 x 480 that fits the
// usable area with its title bar, centred.
SDL_Window* CreateWindow() {
    int display_index = 0, scale = 1;
    SDL_Rect usable;
    if (UsableArea(nullptr, display_index, usable)) scale = kit::WindowScale(usable.w, usable.h);
    const Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    const int centred = SDL_WINDOWPOS_CENTERED_DISPLAY(display_index);
    const int width = KitScreenWidth * scale, height = KitScreenHeight * scale;
    if (!settings.windowed) {
        // The windowed size stays behind for Alt+Enter.
        SDL_Window* window = SDL_CreateWindow(settings.title.c_str(), centred, centred, width, height,
                                              flags | SDL_WINDOW_FULLSCREEN_DESKTOP);
        if (window) return window;
        // No full-screen mode on this display: run in a window instead.
    }
    return SDL_CreateWindow(settings.title.c_str(), centred, centred, width, height, flags);
}

// On a HiDPI display the desktop counts in points of several pixels each: the
// scale is chosen again in real pixels, so that the desktop's own scaling
// never resamples the picture.
void FitWindowToRealPixels(SDL_Window* window, SDL_Renderer* renderer) {
    int points_wide = 0, points_high = 0, pixels_wide = 0, pixels_high = 0;
    SDL_GetWindowSize(window, &points_wide, &points_high);
    if (SDL_GetRendererOutputSize(renderer, &pixels_wide, &pixels_high) != 0 || points_wide <= 0) return;
    if (pixels_wide == points_wide) return;
    const double pixels_per_point = static_cast<double>(pixels_wide) / points_wide;
    int display_index = 0;
    SDL_Rect usable;
    if (!UsableArea(window, display_index, usable)) return;
    const int scale = kit::WindowScale(static_cast<int>(usable.w * pixels_per_point),
                                       static_cast<int>(usable.h * pixels_per_point));
    SDL_SetWindowSize(window, static_cast<int>(KitScreenWidth * scale / pixels_per_point + 0.5),
                      static_cast<int>(KitScreenHeight * scale / pixels_per_point + 0.5));
    const int centred = SDL_WINDOWPOS_CENTERED_DISPLAY(display_index);
    SDL_SetWindowPosition(window, centred, centred);
}

bool OpenDisplay() {
    display.window.reset(CreateWindow());
    if (!display.window) return false;
    SDL_Window* window = display.window.get();
    SetIcon(window);
    SDL_SetWindowMinimumSize(window, KitScreenWidth / 4, KitScreenHeight / 4);
    // SDL's software renderer draws straight into the window's pixels (the
    // X server's shared memory), not through an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer && kit::RendererDrawsOnProcessor(renderer) && !SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
        // OpenGL without a GPU driver rasterises on the processor, and every
        // frame through it costs a texture upload, a draw and a copy back
        // out: SDL's software renderer does the same work at a fraction of
        // the cost (the presenter then scales in one pass of its own).
        SDL_DestroyRenderer(renderer);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    display.renderer.reset(renderer);
    if (!renderer) return false;
    FitWindowToRealPixels(window, renderer);
    display.presenter = std::make_unique<kit::Presenter>(renderer);
    // Hidden from the start; shown again only over the black bars.
    SDL_ShowCursor(SDL_DISABLE);
    kit::UpdatePointer();
    return display.presenter->Ready();
}

// Alt+Enter: full screen at the desktop's resolution, or back to the window.
void ToggleFullScreen() {
    SDL_Window* window = display.window.get();
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    kit::UpdatePointer();
}

void CloseDisplay() {
    display.presenter.reset();
    display.renderer.reset();
    display.window.reset();
}

// Starts SDL and opens the window; false after saying why on stderr.
bool StartVideo() {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    std::string why;
    if (!kit::StartDisplayVideo(why)) {
        FailStart(why.c_str());
        return false;
    }
    // One copy per title on this display and for this user: a game on
    // another desktop or of another user is another copy.
    instance_lock = kit::AcquireInstanceLock(
        kit::InstanceLockKey(settings.title.c_str(), SDL_GetCurrentVideoDriver()).c_str());
    if (instance_lock == -1) {
        std::string why = kit::FormatText(KitText("a window titled \"%s\" is already open"), settings.title.c_str());
        FailStart(why.c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    if (!OpenDisplay()) {
        std::string why = kit::FormatText(KitText("no window (%s)"), SDL_GetError());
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

// The frame loop's message pass: the player's layer is the only one to look
// at the events (F10, Tab or Guide opens it).
void DrainEvents() {
    kit::Event event;
    while (kit::NextEvent(event)) kit::LayerTakeEvent(event);
}

}  // namespace

namespace kit {

void NoteWindowClosed() { closed = true; }
bool WindowClosed() { return closed || (Headless() && HeadlessQuitRequested()); }
void NoteWindowFocus(bool on) { focused = on; }
void NoteWindowMinimised(bool on) { minimised = on; }
void NoteWindowExposed() {
    if (display.presenter) display.presenter->ShowWholeNextFrame();
}

int Present() {
    if (!started) return -1;
    if (Headless()) {
        HeadlessDeliverKeystroke();
        return 0;
    }
    // The chord is taken as the keys arrive; the switch waits for a frame.
    if (display.full_screen_toggle_asked) {
        display.full_screen_toggle_asked = false;
        ToggleFullScreen();
    }
    Surface565& back = BackBuffer();
    // Presenting waits for the vertical blank.
    const int presented = display.presenter->Present(back.pixels, back.pitch * static_cast<int>(sizeof(uint16_t)));
    AfterPresent();
    return presented;
}

void HoldWhileLayerOpen() {
    while (!closed && LayerOpen()) {
        if (!minimised) Present();
        SDL_Delay(10);
        DrainEvents();
    }
}

void AskFullScreenToggle() { display.full_screen_toggle_asked = true; }

bool ShowingFullScreen() {
    return display.window && (SDL_GetWindowFlags(display.window.get()) & SDL_WINDOW_FULLSCREEN) != 0;
}

void UpdatePointer() {
    SDL_Window* window = display.window.get();
    if (!window || !display.renderer || SDL_GetMouseFocus() != window) return;
    int x = 0, y = 0, points_wide = 0, points_high = 0, pixels_wide = 0, pixels_high = 0;
    SDL_GetMouseState(&x, &y);
    SDL_GetWindowSize(window, &points_wide, &points_high);
    if (SDL_GetRendererOutputSize(display.renderer.get(), &pixels_wide, &pixels_high) != 0 || points_wide <= 0 ||
        points_high <= 0)
        return;
    x = static_cast<int>(static_cast<int64_t>(x) * pixels_wide / points_wide);
    y = static_cast<int>(static_cast<int64_t>(y) * pixels_high / points_high);
    const PixelRect picture = ChosenPictureRect(pixels_wide, pixels_high);
    const bool over = x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                      y < picture.y + picture.height;
    // The player's layer is worked with the mouse too.
    SDL_ShowCursor(over && !LayerOpen() ? SDL_DISABLE : SDL_ENABLE);
}

void OutputPixelOfWindowPoint(int& x, int& y) {
    SDL_Window* window = display.window.get();
    int points_wide = 0, points_high = 0, pixels_wide = 0, pixels_high = 0;
    if (!window || !display.renderer) return;
    SDL_GetWindowSize(window, &points_wide, &points_high);
    if (SDL_GetRendererOutputSize(display.renderer.get(), &pixels_wide, &pixels_high) != 0 || points_wide <= 0 ||
        points_high <= 0)
        return;
    x = static_cast<int>(static_cast<int64_t>(x) * pixels_wide / points_wide);
    y = static_cast<int>(static_cast<int64_t>(y) * pixels_high / points_high);
}

}  // namespace kit

void KitSetWindowMode(int windowed) { settings.windowed = windowed != 0; }
void KitSetWindowTitle(const char* title) { settings.title = title ? title : ""; }
void KitSetWindowIcon(int resource_id) { settings.icon_id = resource_id; }

int KitStart() {
    if (started) return -1;
    closed = false;
    focused = true;
    minimised = false;
    // The player's settings (scaling, volumes, keys) hold from the first frame.
    kit::LoadPlayerSettings();
    // The headless drive opens no window, so it takes no instance lock either.
    if (!kit::Headless() && !StartVideo()) return -1;
    // The archive layer's messages (an archive that does not mount, say)
    // reach the error log and stderr: the game keeps the log off.
    SetArchiveErrorLog(KitReportProblem);
    StartArchiveLayer();
    // Installs the file-operation set that the archive settings ask for.
    SetArchiveUse(CurrentArchiveSettings().use_archives);
    start_directory[0] = '\0';
    CurrentFileOps().get_current_dir(start_directory);
    kit::StartAudio();
    started = true;
    kit::StartLayer();
    return 0;
}

int KitStop() {
    if (!started) return -1;
    kit::StopLayer();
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
        // While the window is minimised or in the background, or the
        // player's layer is open over the picture, the whole game waits here.
        while (!closed && (minimised || !focused || kit::LayerOpen())) {
            // The picture stays the game's last frame; the layer is drawn over it.
            if (kit::LayerOpen() && !minimised) kit::Present();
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
    for (int y = 0; y < back.height; ++y)
        std::memset(back.pixels + static_cast<size_t>(y) * back.pitch, 0,
                    static_cast<size_t>(back.width) * sizeof(uint16_t));
    return 0;
}

int KitFlip() { return kit::Present(); }
