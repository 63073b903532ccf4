// libFuzzer target: raw compressed blocks.
#include "fuzz/archive/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzExpandBlock(data, size); }
