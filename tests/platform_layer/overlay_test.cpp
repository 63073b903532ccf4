// The layer is drawn over the picture on the output and nowhere else: the
// presented output shows it while it is open, the back buffer and an F11
// screenshot never do, and the game is held until it closes.
#include <unistd.h>

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kit_headless.h"
#include "platform/kit_input.h"
#include "platform/kit_internal.h"
#include "platform/kit_system.h"
#include "platform/kit_text.h"
#include "platform/kit_window.h"
#include "platform/layer/layer.h"
#include "platform/video/presenter.h"

namespace {

namespace fs = std::filesystem;

// An event as the layer receives it, carrying the kit's own key code. The window test below pushes
// SDL events with SDL scancodes instead.
kit::Event Key(int key) {
    kit::Event event;
    event.type = kit::Event::KeyDown;
    event.key = key;
    return event;
}

struct SurfaceDeleter { void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); } };
struct RendererDeleter { void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); } };

// The presenter drawing onto a software renderer's surface of this size.
class Output {
public:
    // The members are built in the order of their declaration, each from the one before, and
    // destroyed in reverse, so the renderer is gone before the surface it draws on. Reordering the
    // fields would break both.
    Output(int width, int height)
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)),
          renderer_(SDL_CreateSoftwareRenderer(surface_.get())), presenter_(renderer_.get()) {}
    // Presents one frame and returns a copy of the output with its rows packed, so two results can
    // be compared with ==. The pitch handed over is in bytes, 2 for each 16-bit pixel.
    std::vector<uint32_t> Present(const std::vector<uint16_t>& frame) {
        EXPECT_EQ(presenter_.Present(frame.data(), kit::kPictureWidth * 2), 0);
        std::vector<uint32_t> pixels(static_cast<size_t>(surface_->w) * surface_->h);
        for (int y = 0; y < surface_->h; ++y) {
            // A surface's rows may be padded, so each one is found through the pitch and not
            // through the width.
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface_->pixels) +
                                                                 static_cast<size_t>(y) * surface_->pitch);
            std::copy(row, row + surface_->w, pixels.begin() + static_cast<ptrdiff_t>(y) * surface_->w);
        }
        return pixels;
    }
    int Width() const { return surface_->w; }

private:
    std::unique_ptr<SDL_Surface, SurfaceDeleter> surface_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    kit::Presenter presenter_;
};

TEST(LayerOverlay, IsDrawnOverThePresentedPictureOnlyWhileOpen) {
    std::vector<uint16_t> frame(kit::kPictureWidth * kit::kPictureHeight);
    // Spreads the values so that neighbouring pixels differ widely: pixel 0 gets 0 and pixel 1
    // gets 0x9E37. A shifted picture would therefore not compare equal by chance.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    const std::vector<uint16_t> before = frame;
    Output output(1280, 960);
    const std::vector<uint32_t> closed = output.Present(frame);

    kit::LayerTakeEvent(Key(KitKeyF10));
    ASSERT_TRUE(kit::LayerOpen());
    const std::vector<uint32_t> open = output.Present(frame);
    EXPECT_EQ(frame, before) << "presenting reads the frame and never writes it";
    // At 2x the panel (608 x 448 layer pixels) covers the middle; the
    // picture's edge strips stay the picture.
    auto at = [&](const std::vector<uint32_t>& pixels, int x, int y) { return pixels[static_cast<size_t>(y) * output.Width() + x]; };
    // The grid has 109 rows of 155 points, 16895 samples, all inside the panel. More than 10000 of
    // them must have changed, which leaves room for points where panel and picture happen to
    // agree.
    int covered = 0;
    for (int y = 100; y < 860; y += 7)
        for (int x = 100; x < 1180; x += 7) covered += at(open, x, y) != at(closed, x, y);
    EXPECT_GT(covered, 10000);
    // The panel at 2x is 1216 x 896, which leaves 32 pixels on each side of the 1280 x 960 output.
    // Columns 5 and 1275 lie in those strips.
    for (int y = 0; y < 960; y += 3) {
        ASSERT_EQ(at(open, 5, y), at(closed, 5, y)) << y;
        ASSERT_EQ(at(open, 1275, y), at(closed, 1275, y)) << y;
    }

    kit::LayerTakeEvent(Key(KitKeyEscape));
    EXPECT_FALSE(kit::LayerOpen());
    EXPECT_EQ(output.Present(frame), closed) << "closed, the output is the picture alone again";
}

// A file that cannot be opened gives an empty string and no error, so callers that compare two
// files must also check a size.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Atomic, because SDL runs timer callbacks on a thread of its own while the test's thread reads
// these flags.
std::atomic<bool> closed_by_timer{false};
std::atomic<bool> open_when_timer_fired{false};

// Plays the player who closes the layer. Returning 0 makes SDL drop the timer, so it fires once.
Uint32 SDLCALL PressEscapeLater(Uint32, void*) {
    // Has to be read before the event is pushed, since from then on the main thread may close the
    // layer at any moment.
    open_when_timer_fired = kit::LayerOpen();
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&event);
    closed_by_timer = true;
    return 0;
}

// On a window of SDL's dummy driver, as the game runs it: F10 in the message
// pass holds the frame loop until the layer is closed, and neither the back
// buffer nor a screenshot of it shows the layer.
TEST(LayerOnAWindow, HoldsTheGameAndLeavesTheBackBufferAndScreenshotsAlone) {
    std::string pattern = (fs::temp_directory_path() / "tessel-layer-XXXXXX").string();
    // The screenshots get relative names, so a fresh current folder keeps them together, and it
    // makes the check for settings.ini at the end tell of this run alone.
    const fs::path folder = mkdtemp(pattern.data());
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    // SDL chooses its drivers when it is initialised, so both variables must be set before
    // KitStart.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    KitSetWindowMode(1);
    KitSetLogFile(0);
    KitSetWindowTitle(("layer-overlay-" + std::to_string(getpid())).c_str());
    ASSERT_EQ(KitStart(), 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);

    KitClearScreen();
    KitDrawText(100, 200, KitColor(255, 255, 0), "the game's own frame");
    ASSERT_EQ(KitFlip(), 0);
    // A copy of the pixels and not the pointer, so there is something to compare with after the
    // layer has been open.
    const std::vector<uint16_t> drawn(KitBackBufferPixels(), KitBackBufferPixels() + 640 * 480);
    ASSERT_EQ(KitSaveScreenshot("before.bmp", 0, 0, 640, 480), 0);

    SDL_Event f10{};
    f10.type = SDL_KEYDOWN;
    f10.key.state = SDL_PRESSED;
    f10.key.keysym.scancode = SDL_SCANCODE_F10;
    SDL_PushEvent(&f10);
    // The timer must be running before the message pass: that call does not return while the layer
    // is open, so this thread could not send the Escape itself. The 300 ms give the pass time to
    // take the F10 first.
    const SDL_TimerID timer = SDL_AddTimer(300, PressEscapeLater, nullptr);
    ASSERT_NE(timer, 0);
    EXPECT_EQ(KitProcessMessages(), 0);
    EXPECT_TRUE(closed_by_timer) << "the message pass waited while the layer was open";
    EXPECT_TRUE(open_when_timer_fired);
    EXPECT_FALSE(kit::LayerOpen());

    EXPECT_EQ(std::vector<uint16_t>(KitBackBufferPixels(), KitBackBufferPixels() + 640 * 480), drawn);
    ASSERT_EQ(KitSaveScreenshot("after.bmp", 0, 0, 640, 480), 0);
    EXPECT_EQ(ReadAll("after.bmp"), ReadAll("before.bmp"));
    // 640 x 480 pixels of 3 bytes are 921600 bytes, and the headers come on top. This rules out
    // that the two files compared equal because both were missing or empty.
    EXPECT_GT(ReadAll("after.bmp").size(), 640u * 480 * 3);
    char keys[256];
    ASSERT_EQ(KitGetKeyState(keys), 0);
    EXPECT_EQ(keys[KitKeyEscape], 0) << "the Escape that closed the layer is not the game's";
    EXPECT_EQ(keys[KitKeyF10], 0);
    EXPECT_FALSE(fs::exists("settings.ini")) << "nothing is written until a setting changes";

    KitStop();
    fs::current_path(previous);
    fs::remove_all(folder);
}

}  // namespace
