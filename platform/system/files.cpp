// Whole-file reads through the file-operation table in force, in the order
// every kit loader uses: open; seek to the end; tell; seek to the start; one
// read of the whole size as a single element; close.
#include "platform/kit_files.h"

#include "archive/file_ops.h"

bool KitReadWholeFile(const char* path, std::vector<uint8_t>& out) {
    out.clear();
    if (!path) return false;
    const FileOps ops = CurrentFileOps();   // this load keeps the table it started with
    FileHandle file = ops.open(path, 0, 0, 0);
    if (file == 0) return false;
    bool ok = false;
    if (ops.seek(file, 0, 2) == 0) {
        int32_t size = ops.tell(file);
        if (size >= 0 && ops.seek(file, 0, 0) == 0) {
            if (size == 0) {
                ok = true;   // nothing to read; an element of size 0 would read as none
            } else {
                out.resize(size_t(size));
                ok = ops.read(out.data(), size_t(size), 1, file) == 1;
            }
        }
    }
    ops.close(file);
    if (!ok) out.clear();
    return ok;
}
