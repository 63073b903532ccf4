// Editing rules of the prompt field.
#include "platform/prompt/prompt_field.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/kit_input.h"
#include "platform/kit_text.h"

namespace kit {
namespace {

// Applies input events to a line of one-byte characters and draws the result. Handle turns typed
// text into bytes and passes them singly to Insert, which keeps an edit only if Admissible accepts
// the whole new text. The cursor is a byte index that stays between 0 and the text's length.
// ParsePromptNumber reads the finished text separately, because a half-typed number must be
// allowed while editing.
constexpr int FontHeight = 16;
constexpr int CursorWidth = 2;

// Clips to the back buffer, so a rectangle partly or wholly outside draws only what is visible.
// The pitch counts pixels, not bytes.
void FillRect(int x, int y, int w, int h, uint16_t color) {
    Surface565& s = BackBuffer();
    if (!s.pixels) return;
    int x0 = std::max(x, 0), x1 = std::min(x + w, s.width);
    int y0 = std::max(y, 0), y1 = std::min(y + h, s.height);
    for (int row = y0; row < y1; ++row)
        for (int col = x0; col < x1; ++col) s.pixels[size_t(row) * s.pitch + col] = color;
}

}  // namespace

// On false, `bytes` may already hold the characters before the refused one, so the caller must
// ignore it.
bool SingleByteCharacters(const char* utf8, size_t size, std::string& bytes) {
    bytes.clear();
    for (size_t i = 0; i < size;) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            if (lead >= 0x20 && lead < 0x7F) bytes += char(lead);  // control characters are not typed
            ++i;
            continue;
        }
        // Half-width katakana, U+FF61 to U+FF9F, are the code page's one-byte
        // characters 0xA1 to 0xDF; in UTF-8 they take three bytes.
        if (lead != 0xEF || size - i < 3) return false;
        const unsigned char b1 = static_cast<unsigned char>(utf8[i + 1]);
        const unsigned char b2 = static_cast<unsigned char>(utf8[i + 2]);
        if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
        // The bytes EF BD B1 give 0xFF71, which is stored as 0xB1.
        const unsigned code = 0xF000u | (unsigned(b1 & 0x3F) << 6) | unsigned(b2 & 0x3F);
        if (code < 0xFF61 || code > 0xFF9F) return false;
        bytes += char(code - 0xFF61 + 0xA1);
        i += 3;
    }
    return true;
}

void DrawPromptField(int x, int y, const PromptField& field) {
    const std::string& text = field.Text();
    KitDrawText(x, y, KitColor(255, 255, 255), text.c_str());
    // Measures only the bytes before the cursor to find where the bar goes.
    int cursor_x = x + KitTextWidth(text.c_str(), int(field.Cursor()));
    FillRect(cursor_x, y, CursorWidth, FontHeight, 0xFFFF);
}

PromptField::Outcome PromptField::Handle(const Event& event) {
    switch (event.type) {
        case Event::Quit:
            return Closed;
        case Event::Text: {
            std::string bytes;
            // strnlen keeps the read inside the array even if the text fills it without a
            // terminator.
            if (!SingleByteCharacters(event.text, strnlen(event.text, sizeof event.text), bytes)) return Editing;
            for (char c : bytes) Insert(c);
            return Editing;
        }
        case Event::KeyDown:
            switch (event.key) {
                case KitKeyReturn:
                case 0x9C:   // keypad Enter
                    return Confirmed;
                case KitKeyEscape:
                    return cancel_allowed_ ? Cancelled : Editing;
                case KitKeyBack:
                    // With "ABC" and the cursor at 2, this removes B and leaves the cursor at 1.
                    if (cursor_ > 0) text_.erase(--cursor_, 1);
                    return Editing;
                case KitKeyDelete:
                    if (cursor_ < text_.size()) text_.erase(cursor_, 1);
                    return Editing;
                case KitKeyLeft:
                    if (cursor_ > 0) --cursor_;
                    return Editing;
                case KitKeyRight:
                    if (cursor_ < text_.size()) ++cursor_;
                    return Editing;
                case KitKeyHome:
                    cursor_ = 0;
                    return Editing;
                case KitKeyEnd:
                    cursor_ = text_.size();
                    return Editing;
                default:   // Tab, Up, Down and every other key do nothing
                    return Editing;
            }
        default:
            return Editing;
    }
}

// In a field of 3 holding "123", typing 9 at cursor 1 gives "192" and cursor 2; at the end the 9
// itself is dropped and nothing changes.
void PromptField::Insert(char c) {
    std::string candidate = text_;
    candidate.insert(cursor_, 1, c);
    // A full field makes room by dropping characters from its end.
    if (candidate.size() > max_length_) candidate.resize(max_length_);
    if (!Admissible(candidate)) return;
    text_ = std::move(candidate);
    cursor_ = std::min(cursor_ + 1, text_.size());
}

// Checks the whole text because an insertion can shift what was valid: 5 typed before "-3" would
// give "5-3", which is refused.
bool PromptField::Admissible(const std::string& candidate) const {
    if (!numeric_) return true;
    int points = 0;
    for (size_t i = 0; i < candidate.size(); ++i) {
        char c = candidate[i];
        if (c >= '0' && c <= '9') continue;
        if (c == '-' && i == 0) continue;
        if (c == '.' && ++points == 1) continue;
        return false;
    }
    return true;
}

// "12.5" gives 12, while "-" and ".5" have no leading digit and fail, leaving `value` untouched.
bool ParsePromptNumber(const std::string& text, long long& value) {
    size_t i = 0;
    bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    long long magnitude = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        // The field is at most 11 characters long; saturate all the same.
        if (magnitude < 100'000'000'000'000LL) magnitude = magnitude * 10 + (text[i] - '0');
    }
    if (digits == 0) return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

// The minus sign counts: bounds of -10 and 5 allow 3 characters.
size_t NumberFieldLength(int max, int min) {
    return std::max(std::to_string(max).size(), std::to_string(min).size());
}

}  // namespace kit
