// Inside the kit: the headless drive's clock, injected keys and typed
// keystrokes, shared by the clock, the event pump and the presentation.
#pragma once
#include <cstdint>

#include "platform/kit_internal.h"

namespace kit {

// Virtual milliseconds since the drive was chosen; only KitSleepMs moves it.
int64_t HeadlessClockMs();
void AdvanceHeadlessClock(int ms);
// Sets the virtual clock (tests use it to run pacing across the wrap).
void SetHeadlessClock(int64_t ms);

// The injected key state, indexed by DirectInput key code, with the keys
// the virtual pad holds.
void HeadlessKeyState(char state[256]);
// KitGetKeyState was called: keystrokes typed so far may start arriving.
void HeadlessArmTyping();
// A frame was presented: moves the next armed keystroke into the event queue.
void HeadlessDeliverKeystroke();
// Takes the next queued event; false when none is pending.
bool HeadlessPopEvent(Event& event);
bool HeadlessQuitRequested();
// The answer the start-up box gives.
int HeadlessAnswer();

}  // namespace kit
