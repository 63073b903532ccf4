/*
 * Reads a file to its end in pieces of up to 64 KiB, appending each to the caller's vector, and
 * turns a failed open, read or allocation into one message.
 */
#include "tools/kva/writer/read_file.h"
#include "tools/kva/writer/name_encoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace kva {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    auto fail = [&](int code) {
        error = "cannot read \"" + ShowText(path) + "\": " + strerror(code);
        return false;
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    // Cleared only once the open has succeeded; a later failure leaves the bytes read so far.
    bytes.clear();
    uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Saved first because close may overwrite errno; 0 marks the end of the file.
            const int code = got < 0 ? errno : 0;
            close(fd);
            return code == 0 || fail(code);
        }
        try {
            bytes.insert(bytes.end(), buffer, buffer + got);
        } catch (const std::bad_alloc&) {
            close(fd);
            return fail(ENOMEM);
        }
    }
}

}  // namespace kva
