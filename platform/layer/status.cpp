// The layer's status line.
#include <string>

#include "platform/kit_layer.h"
#include "platform/layer/layer.h"

namespace {
std::string status;
}

void KitLayerSetStatus(const char* text) { status = text ? text : ""; }

namespace kit {
const std::string& LayerStatus() { return status; }
}  // namespace kit
