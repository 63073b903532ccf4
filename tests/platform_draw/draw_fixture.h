// Shared by the drawing tests: a fresh temporary directory, PNG fixtures
// written with libpng, and a reset kit drawing state.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    uint8_t r, g, b, a;
};

// Writes an 8-bit PNG: RGBA when `with_alpha`, else RGB (alpha ignored).
void WritePng(const std::string& path, int width, int height, const std::vector<Rgba>& pixels, bool with_alpha);
// Reads an 8-bit RGB PNG into rgb bytes; false when it cannot.
bool ReadRgbPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

uint16_t Rgb565(unsigned r5, unsigned g6, unsigned b5);
uint16_t& BackPixel(int x, int y);
void FillBackBuffer(uint16_t value);

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // A w x h PNG of one colour in the temporary directory, loaded as a handle.
    int SolidImage(int w, int h, Rgba color, bool with_alpha);

    std::string dir_;
};
