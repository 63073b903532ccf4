// Inside the layer: marks an English source text where it is written (a
// table's entry) though it is put through KitText only where it is shown,
// so that the catalogs' extraction finds it. The message catalogs' face
// declares the same marker once it is in the kit; this header then goes.
#pragma once

constexpr const char* KitTextSource(const char* source) { return source; }
