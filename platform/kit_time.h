// Clock, sleep, random numbers and the local date and time.
#pragma once

int KitNowMs();            // 31-bit millisecond counter, wraps to 0
void KitSleepMs(int ms);
void KitSeedRandom(unsigned seed);   // the kit seeds from the clock at start-up
int KitRandom(int max);    // uniform integer 0 .. max inclusive (Mersenne Twister)

struct KitDateTime { int year, month, day, hour, minute, second; };
void KitLocalDateTime(KitDateTime* out);
