// Image handles: loading, cutting into pieces, sub-images sharing pixels, and
// release. A handle is an index into the table; released slots stay empty and
// are never handed out again, so a stale handle can only ever do nothing.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/draw/blit.h"
#include "platform/kit_draw.h"
#include "platform/kit_files.h"

namespace kit {

namespace {
std::vector<std::unique_ptr<Image>> images;

std::shared_ptr<const ImagePixels> LoadPixels(const char* path) {
    std::vector<uint8_t> bytes;
    if (!KitReadWholeFile(path, bytes)) return nullptr;
    return DecodePng(bytes);
}

std::unique_ptr<Image> MakeImage(std::shared_ptr<const ImagePixels> pixels, int x, int y, int w, int h) {
    auto image = std::make_unique<Image>();
    image->pixels = std::move(pixels);
    image->x = x;
    image->y = y;
    image->width = w;
    image->height = h;
    BuildSpans(*image);
    return image;
}

int AddImage(std::unique_ptr<Image> image) {
    images.push_back(std::move(image));
    return int(images.size() - 1);
}

}  // namespace

const Image* FindImage(int handle) {
    if (handle < 0 || size_t(handle) >= images.size()) return nullptr;
    return images[size_t(handle)].get();
}

}  // namespace kit

using kit::FindImage;

int KitLoadImage(const char* path) {
    auto pixels = kit::LoadPixels(path);
    if (!pixels) return -1;
    int w = pixels->width, h = pixels->height;
    return kit::AddImage(kit::MakeImage(std::move(pixels), 0, 0, w, h));
}

int KitLoadDivImage(const char* path, int count, int x_count, int y_count, int w, int h, int* handles) {
    if (!handles || count <= 0) return -1;
    for (int i = 0; i < count; ++i) handles[i] = -1;
    if (x_count <= 0 || y_count <= 0 || w <= 0 || h <= 0) return -1;
    if (static_cast<long long>(x_count) * y_count < count) return -1;
    auto pixels = kit::LoadPixels(path);
    // Every piece of the grid must lie inside the picture.
    if (!pixels || static_cast<long long>(x_count) * w > pixels->width ||
        static_cast<long long>(y_count) * h > pixels->height)
        return -1;
    for (int i = 0; i < count; ++i)
        handles[i] = kit::AddImage(kit::MakeImage(pixels, (i % x_count) * w, (i / x_count) * h, w, h));
    return 0;
}

int KitDeriveImage(int x, int y, int w, int h, int source) {
    const kit::Image* src = FindImage(source);
    if (!src || x < 0 || y < 0 || w <= 0 || h <= 0) return -1;
    // A rectangle that starts inside the source but runs past its edge is cut
    // there (a block sheet smaller than its grid still gives its edge pieces);
    // one that starts outside it shows nothing and gives no image.
    if (x >= src->width || y >= src->height) return -1;
    w = std::min(w, src->width - x);
    h = std::min(h, src->height - y);
    return kit::AddImage(kit::MakeImage(src->pixels, src->x + x, src->y + y, w, h));
}

int KitDeleteImage(int handle) {
    if (!FindImage(handle)) return -1;
    kit::images[size_t(handle)].reset();
    return 0;
}

int KitGetImageSize(int handle, int* w, int* h) {
    const kit::Image* image = FindImage(handle);
    if (!image) return -1;
    if (w) *w = image->width;
    if (h) *h = image->height;
    return 0;
}
