// The editing field of the modal prompts: one line of single-byte text with
// a cursor, fed the kit's input events. Kept apart from the prompts' flip
// loop so its editing rules can be checked event by event.
#pragma once
#include <cstddef>
#include <string>

#include "platform/kit_internal.h"

namespace kit {

class PromptField {
public:
    enum Outcome { Editing, Confirmed, Cancelled, Closed };

    // `numeric` admits only digits, a minus sign in first position and one
    // decimal point.
    PromptField(size_t max_length, bool numeric, bool cancel_allowed)
        : max_length_(max_length), numeric_(numeric), cancel_allowed_(cancel_allowed) {}

    Outcome Handle(const Event& event);
    void Clear() { text_.clear(), cursor_ = 0; }

    const std::string& Text() const { return text_; }
    size_t Cursor() const { return cursor_; }

private:
    void Insert(char c);
    bool Admissible(const std::string& candidate) const;

    size_t max_length_;
    bool numeric_;
    bool cancel_allowed_;
    std::string text_;
    size_t cursor_ = 0;
};

// Draws the text in white with its top-left corner at (x, y), and a steady
// white cursor bar, 2 pixels wide and one font height tall, after the
// character before the cursor.
void DrawPromptField(int x, int y, const PromptField& field);

// The characters of a typed UTF-8 text as the one-byte characters a field
// holds: printable ASCII, and half-width katakana as the code page's bytes
// 0xA1 to 0xDF (control characters are left out). False when the text holds
// any other character, none of which fits in one byte; the whole text is
// then not typed.
bool SingleByteCharacters(const char* utf8, size_t size, std::string& bytes);

// Number field contents read as a decimal integer up to the first character
// that is not a digit (after an optional leading minus). False when there is
// no digit at all.
bool ParsePromptNumber(const std::string& text, long long& value);
// Characters the number prompt admits: the longer of the bounds in decimal.
size_t NumberFieldLength(int max, int min);

}  // namespace kit
