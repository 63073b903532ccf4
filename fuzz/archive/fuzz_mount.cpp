// libFuzzer target: archive images mounted from memory.
#include "fuzz/archive/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzMountImage(data, size); }
