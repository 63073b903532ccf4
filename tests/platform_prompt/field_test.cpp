// Editing rules of the prompt field, as keystroke scripts and their results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kit_input.h"
#include "platform/prompt/prompt_field.h"

namespace {

using kit::Event;
using kit::PromptField;

// A script is typed characters with keys in braces: {L} Left, {R} Right,
// {H} Home, {E} End, {D} Delete, {B} Backspace, {T} Tab, {U} Up, {N} Down,
// {K} keypad Enter, {S} a two-byte character, {A} the half-width katakana
// U+FF71 (one byte, 0xB1, in the code page), {Z} a full-width character (three
// UTF-8 bytes, two in the code page), {Q} window closed; '\n' is
// Return and '\x1b' Escape, as the keyboard delivers them (key only).
std::vector<Event> Parse(const std::string& script) {
    std::vector<Event> events;
    auto key = [&](int code) {
        Event e;
        e.type = Event::KeyDown;
        e.key = code;
        events.push_back(e);
        e.type = Event::KeyUp;
        events.push_back(e);
    };
    for (size_t i = 0; i < script.size(); ++i) {
        char c = script[i];
        if (c == '{') {
            char k = script.at(i + 1);
            i += 2;
            switch (k) {
                case 'L': key(KitKeyLeft); break;
                case 'R': key(KitKeyRight); break;
                case 'H': key(KitKeyHome); break;
                case 'E': key(KitKeyEnd); break;
                case 'D': key(KitKeyDelete); break;
                case 'B': key(KitKeyBack); break;
                case 'T': key(KitKeyTab); break;
                case 'U': key(KitKeyUp); break;
                case 'N': key(KitKeyDown); break;
                case 'K': key(0x9C); break;
                case 'S': {
                    Event e;
                    e.type = Event::Text;
                    std::strcpy(e.text, "\xC3\xA9");   // one character of two bytes
                    events.push_back(e);
                    break;
                }
                case 'A':
                case 'Z': {
                    Event e;
                    e.type = Event::Text;
                    std::strcpy(e.text, k == 'A' ? "\xEF\xBD\xB1" : "\xEF\xBC\xA1");
                    events.push_back(e);
                    break;
                }
                case 'Q': {
                    Event e;
                    e.type = Event::Quit;
                    events.push_back(e);
                    break;
                }
            }
        } else if (c == '\n') {
            key(KitKeyReturn);
        } else if (c == '\x1b') {
            key(KitKeyEscape);
        } else {
            // The key itself does nothing; the character arrives as text.
            key(0x1E);
            Event e;
            e.type = Event::Text;
            e.text[0] = c;
            events.push_back(e);
        }
    }
    return events;
}

struct Result {
    PromptField::Outcome outcome;
    std::string text;
    size_t cursor;
};

Result Run(PromptField field, const std::string& script) {
    PromptField::Outcome outcome = PromptField::Editing;
    for (const Event& e : Parse(script)) {
        outcome = field.Handle(e);
        if (outcome != PromptField::Editing) break;
    }
    return {outcome, field.Text(), field.Cursor()};
}

struct Case {
    const char* script;
    PromptField::Outcome outcome;
    const char* text;
    size_t cursor;
};

const char* Name(PromptField::Outcome o) {
    const char* names[] = {"Editing", "Confirmed", "Cancelled", "Closed"};
    return names[o];
}

void Check(size_t max, bool numeric, bool cancel, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Result r = Run(PromptField(max, numeric, cancel), c.script);
        EXPECT_STREQ(Name(r.outcome), Name(c.outcome)) << "script: " << c.script;
        EXPECT_EQ(r.text, c.text) << "script: " << c.script;
        EXPECT_EQ(r.cursor, c.cursor) << "script: " << c.script;
    }
}

TEST(LineField, EditingScripts) {
    using O = PromptField::Outcome;
    Check(20, false, true,
          {
              {"BATTLE\n", O::Confirmed, "BATTLE", 6},
              {"\n", O::Confirmed, "", 0},
              {"{K}", O::Confirmed, "", 0},
              {"abc{L}{L}X", O::Editing, "aXbc", 2},
              {"abc{H}X", O::Editing, "Xabc", 1},
              {"abc{H}{E}X", O::Editing, "abcX", 4},
              {"abc{L}{B}", O::Editing, "ac", 1},
              {"abc{L}{D}", O::Editing, "ab", 2},
              {"abc{D}", O::Editing, "abc", 3},          // Delete at the end
              {"abc{H}{B}", O::Editing, "abc", 0},       // Backspace at the start
              {"{L}{H}{R}{R}", O::Editing, "", 0},       // moves on an empty line
              {"ab{R}{R}", O::Editing, "ab", 2},         // Right stops at the end
              {"ab{L}{L}{L}", O::Editing, "ab", 0},      // Left stops at the start
              {"a{T}{U}{N}b", O::Editing, "ab", 2},      // Tab, Up, Down do nothing
              {"S-RANDOM STAFF", O::Editing, "S-RANDOM STAFF", 14},
              {"a{S}b", O::Editing, "ab", 2},            // two-byte characters are not typed
              {"a{Z}b", O::Editing, "ab", 2},
              {"BATTLE{A}\n", O::Confirmed, "BATTLE\xB1", 7},  // half-width katakana are one byte
              {"{A}{A}{L}x", O::Editing, "\xB1x\xB1", 2},
              {"abc\x1b", O::Cancelled, "abc", 3},
              {"abc{Q}", O::Closed, "abc", 3},
          });
}

TEST(LineField, FullLineDropsFromItsEnd) {
    using O = PromptField::Outcome;
    Check(5, false, true,
          {
              {"abcde", O::Editing, "abcde", 5},
              {"abcdefg", O::Editing, "abcde", 5},       // typing at the end of a full line
              {"abcde{H}X", O::Editing, "Xabcd", 1},
              {"abcde{L}{L}XY", O::Editing, "abcXY", 5},
          });
    Check(0, false, true, {{"abc\n", O::Confirmed, "", 0}});
}

TEST(LineField, EscapeWithoutCancelDoesNothing) {
    using O = PromptField::Outcome;
    Check(20, false, false, {{"ab\x1b" "c\n", O::Confirmed, "abc", 3}});
}

TEST(NumberField, OnlyDigitsOneLeadingMinusOnePoint) {
    using O = PromptField::Outcome;
    Check(4, true, true,
          {
              {"12\n", O::Confirmed, "12", 2},
              {"1a2 +\n", O::Confirmed, "12", 2},
              {"-5\n", O::Confirmed, "-5", 2},
              {"5-\n", O::Confirmed, "5", 1},            // a minus only in first position
              {"--5", O::Editing, "-5", 2},
              {"5{H}-", O::Editing, "-5", 1},            // typed before the digits
              {"-5{H}3", O::Editing, "-5", 0},           // nothing goes before the minus
              {"1.5.", O::Editing, "1.5", 3},            // one point
              {"12345", O::Editing, "1234", 4},
              {"1234{H}9", O::Editing, "9123", 1},
              {".5{H}-", O::Editing, "-.5", 1},
              {"9\x1b", O::Cancelled, "9", 1},
              {"1{A}2", O::Editing, "12", 2},
          });
}

TEST(NumberField, ReadingAndLength) {
    struct ParseCase {
        const char* text;
        bool ok;
        long long value;
    };
    const ParseCase cases[] = {
        {"5.", true, 5}, {"5.9", true, 5}, {"-", false, 0}, {"", false, 0}, {".5", false, 0},
        {"-12", true, -12}, {"007", true, 7}, {"-0", true, 0}, {"99999999999", true, 99999999999LL},
    };
    for (const ParseCase& c : cases) {
        long long value = -777;
        EXPECT_EQ(kit::ParsePromptNumber(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    EXPECT_EQ(kit::NumberFieldLength(99, 1), 2u);
    EXPECT_EQ(kit::NumberFieldLength(7, 1), 1u);
    EXPECT_EQ(kit::NumberFieldLength(100, -5), 3u);
    EXPECT_EQ(kit::NumberFieldLength(5, -100), 4u);   // the minus counts
}

}  // namespace
