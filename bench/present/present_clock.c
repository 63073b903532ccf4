/* Loaded with LD_PRELOAD into any program that presents through SDL:
 * appends the time of every SDL_RenderPresent, SDL_UpdateWindowSurface and
 * SDL_UpdateWindowSurfaceRects (CLOCK_MONOTONIC, in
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
typedef int (*UpdateSurfaceFunction)(void* window);
typedef int (*UpdateSurfaceRectsFunction)(void* window, const void* rects, int count);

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

/* A program drawing into the window's own pixels shows them with these
 * (SDL's renderer calls its own copies, which do not pass by here). */
int SDL_UpdateWindowSurface(void* window) {
    static UpdateSurfaceFunction real_update;
    if (!real_update) real_update = (UpdateSurfaceFunction)dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    const int result = real_update ? real_update(window) : -1;
    Note();
    return result;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    static UpdateSurfaceRectsFunction real_update;
    if (!real_update) real_update = (UpdateSurfaceRectsFunction)dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    const int result = real_update ? real_update(window, rects, count) : -1;
    Note();
    return result;
}
