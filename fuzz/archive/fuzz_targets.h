// Entry points shared by the libFuzzer targets and the corpus replay run in
// the ordinary build. Each aborts on a broken promise of the archive layer.
#pragma once
#include <cstddef>
#include <cstdint>

// Mounts `data` as an archive image, lists every directory, looks up and
// reads every file through an entry stream, then unmounts and checks that the
// image is back as it was.
int FuzzMountImage(const uint8_t* data, size_t size);

// Expands `data` as a raw compressed block into a buffer of exactly the size
// its head names.
int FuzzExpandBlock(const uint8_t* data, size_t size);
