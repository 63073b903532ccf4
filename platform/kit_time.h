// Clock, sleep, random numbers and the local date and time.
#pragma once
#include <cstdint>

int KitNowMs();            // 31-bit millisecond counter, wraps to 0
void KitSleepMs(int ms);
void KitSeedRandom(unsigned seed);   // the kit seeds from the clock at start-up
int KitRandom(int max);    // uniform integer 0 .. max inclusive (Mersenne Twister)

// The generator's whole state: its 624 words, then its position among them.
// Saving seeds a generator that was never used, as its first number would.
constexpr int KitRandomStateWords = 625;
void KitSaveRandomState(uint32_t words[KitRandomStateWords]);
// Puts a saved state back; -1 (and nothing changed) when the position lies
// beyond the words, which no generator ever has.
int KitRestoreRandomState(const uint32_t words[KitRandomStateWords]);

struct KitDateTime { int year, month, day, hour, minute, second; };
void KitLocalDateTime(KitDateTime* out);
