// Whole-file reads through the file-operation table in force.
#pragma once
#include <cstdint>
#include <vector>

// open; seek end; tell; seek start; one read; close. False when the file
// cannot be opened or read.
bool KitReadWholeFile(const char* path, std::vector<uint8_t>& out);
