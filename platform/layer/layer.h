// The layer subsystem's face inside the kit.
#pragma once
#include <string>

namespace kit {

// The status line set by KitLayerSetStatus; empty when none.
const std::string& LayerStatus();

}  // namespace kit
