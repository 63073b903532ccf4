// Modal line and number prompts: each runs its own flip loop over a snapshot
// of what the caller had drawn, with the field on top, until the entry ends.
#include "platform/kit_prompt.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/input/input.h"
#include "platform/kit_internal.h"
#include "platform/kit_time.h"
#include "platform/kit_window.h"
#include "platform/layer/layer.h"
#include "platform/prompt/prompt_field.h"
#include "platform/video/video.h"

namespace {

class BackBufferSnapshot {
public:
    BackBufferSnapshot() {
        const kit::Surface565& s = kit::BackBuffer();
        pixels_.resize(size_t(s.pitch) * s.height);
        std::copy_n(s.pixels, pixels_.size(), pixels_.begin());
    }
    void Restore() const {
        kit::Surface565& s = kit::BackBuffer();
        std::copy_n(pixels_.begin(), std::min(pixels_.size(), size_t(s.pitch) * s.height), s.pixels);
    }

private:
    std::vector<uint16_t> pixels_;
};

// Runs frames until the field leaves the Editing state. `on_confirm` decides
// whether a confirmed entry ends the prompt (the number prompt may reject it).
template <typename ConfirmFn>
kit::PromptField::Outcome RunPrompt(int x, int y, kit::PromptField& field, ConfirmFn on_confirm) {
    BackBufferSnapshot snapshot;
    kit::BeginTextInput();
    kit::PromptField::Outcome outcome = kit::PromptField::Editing;
    double next_due = KitNowMs();
    while (outcome == kit::PromptField::Editing) {
        // A window closed before or during the entry ends it.
        if (kit::WindowClosed()) {
            outcome = kit::PromptField::Closed;
            break;
        }
        snapshot.Restore();
        kit::DrawPromptField(x, y, field);
        if (KitFlip() != 0) {
            outcome = kit::PromptField::Closed;
            break;
        }
        // Paced at 60 frames a second even where the flip does not wait for
        // the display (and on the headless drive's virtual clock). After a
        // long stall the schedule starts afresh instead of racing to catch up.
        next_due += 1000.0 / 60.0;
        int now = KitNowMs();
        int wait = int(next_due) - now;
        if (wait > 0 && wait <= 17) {
            KitSleepMs(wait);
        } else if (wait < -100 || wait > 17) {
            next_due = now;
        }
        kit::Event event;
        while (outcome == kit::PromptField::Editing && kit::NextEvent(event)) {
            // F10 opens the player's layer over the prompt too; the entry
            // waits under it and goes on where it was.
            if (kit::LayerTookEvent(event)) {
                kit::HoldWhileLayerOpen();
                next_due = KitNowMs();
                continue;
            }
            outcome = field.Handle(event);
            if (outcome == kit::PromptField::Confirmed && !on_confirm(field)) {
                field.Clear();
                outcome = kit::PromptField::Editing;
            }
        }
    }
    kit::EndTextInput();
    kit::ForgetKeyPresses();
    // The caller goes on drawing its frame over what it had drawn before.
    snapshot.Restore();
    return outcome;
}

}  // namespace

int KitInputLine(int x, int y, int max_bytes, char* buffer, int cancel_allowed) {
    kit::PromptField field(size_t(std::max(max_bytes, 0)), false, cancel_allowed != 0);
    switch (RunPrompt(x, y, field, [](const kit::PromptField&) { return true; })) {
        case kit::PromptField::Confirmed:
            if (buffer) {
                std::memcpy(buffer, field.Text().data(), field.Text().size());
                buffer[field.Text().size()] = '\0';
            }
            return 1;
        case kit::PromptField::Cancelled:
            return 2;
        default:
            return -1;
    }
}

int KitInputNumber(int x, int y, int max, int min, int cancel_allowed) {
    kit::PromptField field(kit::NumberFieldLength(max, min), true, cancel_allowed != 0);
    long long value = 0;
    auto accept = [&](const kit::PromptField& f) {
        return kit::ParsePromptNumber(f.Text(), value) && value >= min && value <= max;
    };
    switch (RunPrompt(x, y, field, accept)) {
        case kit::PromptField::Confirmed:
            return int(value);
        case kit::PromptField::Cancelled:
            return max == INT_MAX ? max : max + 1;
        default:
            return min == INT_MIN ? min : min - 1;
    }
}
