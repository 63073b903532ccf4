// The player's layer: its settings in force, opening and closing it over
// the held game, and drawing it over the picture with SDL's renderer (never
// into the back buffer, so that screenshots and the runner's frames stay the
// game's own).
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/audio/audio_mixer.h"
#include "platform/input/input.h"
#include "platform/input/pad_keys.h"
#include "platform/input/player_keys.h"
#include "platform/kit_input.h"
#include "platform/kit_language.h"
#include "platform/kit_layer.h"
#include "platform/kit_pad.h"
#include "platform/layer/canvas.h"
#include "platform/layer/layer.h"
#include "platform/layer/layer_language.h"
#include "platform/layer/pages.h"
#include "platform/layer/settings.h"
#include "platform/video/scaling.h"
#include "platform/video/video.h"

namespace kit {
namespace {

// How long the first start's note stays.
constexpr Uint32 kNoteMs = 10000;

struct Layer {
    bool loaded = false;
    PlayerSettings settings;
    std::string path;
    bool first_start = false;   // no settings file yet: the note shows
    bool open = false;
    LayerPages pages;
    HelpScene scene = HelpScene::Other;
    Uint32 note_until = 0;
    bool screenshot_asked = false;
    // Where the panel went on the output, for the mouse.
    int panel_x = 0, panel_y = 0, scale = 1;
};
Layer layer;

// Puts the settings in force in the subsystems they belong to.
void Apply(const PlayerSettings& settings) {
    Mixer().SetPlayerVolumes(settings.music, settings.effects, settings.mute);
    PlayerKey keys[kKeyActionCount];
    for (int i = 0; i < kKeyActionCount; ++i) keys[i] = {kKeyActions[i].game_key, settings.keys[i]};
    SetPlayerKeys(keys);
    PadButtonKeys buttons{};
    for (int i = 0; i < kPadActionCount; ++i) buttons[settings.pad_buttons[i]] = kPadActions[i].game_key;
    SetPadButtonKeys(buttons);
    SetWholeMultiplesOnly(settings.whole_multiples);
    UseLanguageSetting(settings.language);
}

void Save() {
    if (!WriteSettingsFile(layer.path, layer.settings))
        std::fprintf(stderr, "tessel: %s %s\n", KitText("cannot write the settings file"), layer.path.c_str());
}

void Open() {
    layer.open = true;
    layer.note_until = 0;   // the note has done its work
    layer.screenshot_asked = false;
    layer.pages.Open(layer.scene);
    PauseAudioOutput(true);
    UpdatePointer();
}

void Close() {
    layer.open = false;
    PauseAudioOutput(false);
    // What was pressed for the layer is not the game's: keys still held read
    // as up until released, and presses noted meanwhile are dropped. F11
    // pressed in the layer is the one key that reaches the game: its
    // screenshot is taken on the first frame after, of the game's own picture.
    ForgetKeyPresses();
    HoldBackInputHeldNow();
    if (layer.screenshot_asked) LatchKeyPress(KitKeyF11);
    UpdatePointer();
}

bool OpensLayer(const Event& event) {
    if (event.type == Event::KeyDown) return event.key == KitKeyF10 || event.key == KitKeyTab;
    return event.type == Event::PadDown && event.pad_button == KitPadGuide;
}

struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

// Copies a canvas onto the output at (x, y), each of its pixels a square of
// `scale` output pixels, blended over what is there.
void Show(SDL_Renderer* renderer, const Canvas& canvas, int x, int y, int scale) {
    std::unique_ptr<SDL_Texture, TextureDeleter> texture(SDL_CreateTexture(
        renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, canvas.Width(), canvas.Height()));
    if (!texture) return;
    SDL_UpdateTexture(texture.get(), nullptr, canvas.Pixels(), canvas.Width() * 4);
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
    const SDL_Rect target{x, y, canvas.Width() * scale, canvas.Height() * scale};
    SDL_RenderCopy(renderer, texture.get(), nullptr, &target);
}

// A line of text on a small translucent plate.
Canvas Plate(const std::string& text) {
    Canvas canvas(TextWidth(text) + 16, 24);
    canvas.Fill(0, 0, canvas.Width(), canvas.Height(), 0xD0101822);
    canvas.Text(8, 4, text, 0xFFFFFFFF);
    return canvas;
}

}  // namespace

void LoadPlayerSettings() {
    if (layer.loaded) return;
    layer.loaded = true;
    layer.path = SettingsPath();
    std::string log_line;
    const SettingsFile read = ReadSettingsFile(layer.path, layer.settings, log_line);
    layer.first_start = read == SettingsFile::Missing;
    // One line, and the file stays as it is until the player changes a setting.
    if (!log_line.empty()) std::fprintf(stderr, "tessel: %s\n", log_line.c_str());
    Apply(layer.settings);
}

void StartLayer() {
    LoadPlayerSettings();
    // A player without a settings file has not found the layer yet. The file
    // is written only when a setting changes, so the note comes back at each
    // start until then.
    if (!Headless() && layer.first_start) layer.note_until = SDL_GetTicks() + kNoteMs;
}

void StopLayer() {
    if (layer.open) {
        layer.open = false;
        PauseAudioOutput(false);
    }
    layer.loaded = false;
    layer.note_until = 0;
}

bool PlayerPrefersFullScreen() {
    LoadPlayerSettings();
    return layer.settings.full_screen;
}

bool LayerOpen() { return layer.open; }

void LayerTakeEvent(const Event& event) {
    if (Headless()) return;
    if (!layer.open) {
        if (OpensLayer(event)) Open();
        return;
    }
    Event local = event;
    if (event.type == Event::MouseDown) {
        local.x = (event.x - layer.panel_x) / std::max(layer.scale, 1);
        local.y = (event.y - layer.panel_y) / std::max(layer.scale, 1);
    }
    const LayerPages::Result result = layer.pages.Handle(local, layer.settings);
    if (result.changed) {
        Apply(layer.settings);
        Save();
    }
    if (result.screenshot) layer.screenshot_asked = true;
    if (result.close) Close();
}

bool LayerTookEvent(const Event& event) {
    if (Headless() || (!layer.open && !OpensLayer(event))) return false;
    LayerTakeEvent(event);
    return true;
}

bool DrawLayer(SDL_Renderer* renderer, int x, int y, int width, int height) {
    const bool note = layer.note_until != 0 && !SDL_TICKS_PASSED(SDL_GetTicks(), layer.note_until);
    if (!layer.open && !note && LayerStatus().empty()) return false;
    if (layer.note_until != 0 && !note) layer.note_until = 0;
    // Glyphs grow by whole factors only, so that they stay crisp.
    const int scale = std::max(1, std::min(width / kPictureWidth, height / kPictureHeight));
    if (layer.open) {
        Canvas canvas(LayerPages::kWidth, LayerPages::kHeight);
        layer.pages.Render(canvas, layer.settings);
        layer.scale = scale;
        layer.panel_x = x + (width - canvas.Width() * scale) / 2;
        layer.panel_y = y + (height - canvas.Height() * scale) / 2;
        Show(renderer, canvas, layer.panel_x, layer.panel_y, scale);
    } else if (note) {
        const Canvas plate = Plate(KitText("F10 or Tab (pad: Guide): help and settings"));
        Show(renderer, plate, x + (width - plate.Width() * scale) / 2, y + height - (plate.Height() + 24) * scale, scale);
    }
    // The status line (a replay's frame, say) belongs to the running game.
    if (!layer.open && !LayerStatus().empty()) {
        const Canvas plate = Plate(LayerStatus());
        Show(renderer, plate, x + 8 * scale, y + 8 * scale, scale);
    }
    return true;
}

}  // namespace kit

void KitLayerSetScene(int scene) {
    kit::layer.scene = scene == KitLayerSceneTitle   ? kit::HelpScene::Title
                       : scene == KitLayerSceneMatch ? kit::HelpScene::Match
                                                     : kit::HelpScene::Other;
}
