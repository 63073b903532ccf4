/* Loaded with LD_PRELOAD into any program that presents through SDL's
 * renderer: appends the time of every SDL_RenderPresent (CLOCK_MONOTONIC, in
 * nanoseconds, one number a line) to the file named by PRESENT_CLOCK_LOG.
 * Frames are counted from outside the program, the same way for Tessel and
 * for another game, with nothing added to either. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void (*RenderPresentFunction)(void* renderer);

static RenderPresentFunction real_present;
static int log_fd = -2; /* -2: not opened yet, -1: no log */

static void Note(void) {
    if (log_fd == -2) {
        const char* path = getenv("PRESENT_CLOCK_LOG");
        log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (log_fd < 0) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    const int length = snprintf(line, sizeof line, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    /* One write a line: a killed program leaves no half-written buffer. */
    if (length > 0 && write(log_fd, line, (size_t)length) < 0) log_fd = -1;
}

void SDL_RenderPresent(void* renderer) {
    if (!real_present) real_present = (RenderPresentFunction)dlsym(RTLD_NEXT, "SDL_RenderPresent");
    if (real_present) real_present(renderer);
    /* The time the frame was handed over, as the program sees it. */
    Note();
}
