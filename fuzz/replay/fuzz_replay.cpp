// libFuzzer target: the replay reader on arbitrary bytes (see replay_fuzz_check.h).
#include <cstdint>

#include "fuzz/replay/replay_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckReplayBytes(data, size);
    return 0;
}
