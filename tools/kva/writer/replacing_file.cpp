#include "tools/kva/writer/replacing_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace kva {

namespace {

// The new files not yet put in place, for the signal handler. A slot is
// armed only once its name is whole, and the handler reads nothing else.
struct UnfinishedFile {
    volatile sig_atomic_t armed;
    int folder;
    char name[NAME_MAX + 1];
};
constexpr int UnfinishedSlots = 8;
UnfinishedFile g_unfinished[UnfinishedSlots];
bool g_slot_taken[UnfinishedSlots];
std::mutex g_slots_lock;

constexpr int CleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveUnfinishedAndEnd(int signal) {
    for (UnfinishedFile& file : g_unfinished)
        if (file.armed) unlinkat(file.folder, file.name, 0);
    // SA_RESETHAND has put back the default action; the signal, blocked
    // while this runs, ends the process as soon as the handler returns.
    raise(signal);
}

// Keeps the cleaned signals away from this thread while a file is made and
// its slot armed, so no signal falls between the two.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : CleanedSignals) sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_;
};

int TakeSlot(int folder, const std::string& name) {
    std::lock_guard lock(g_slots_lock);
    for (int slot = 0; slot < UnfinishedSlots; ++slot) {
        if (g_slot_taken[slot]) continue;
        g_slot_taken[slot] = true;
        UnfinishedFile& file = g_unfinished[slot];
        file.folder = folder;
        memcpy(file.name, name.c_str(), name.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        file.armed = 1;
        return slot;
    }
    return -1;  // more files at once than slots: left to the destructor
}

void FreeSlot(int slot) {
    if (slot < 0) return;
    g_unfinished[slot].armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::lock_guard lock(g_slots_lock);
    g_slot_taken[slot] = false;
}

// Six letters or digits no one can guess, so no link can wait for the name.
std::string RandomSuffix() {
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint8_t random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // No entropy to be had: the exclusive create still refuses whatever
        // stands at the name, and the next try takes another.
        static std::atomic<uint64_t> counter{0};
        uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                       (uint64_t{static_cast<uint32_t>(getpid())} << 32) ^ (counter++ * 0x9E3779B97F4A7C15ull);
        for (uint8_t& byte : random) byte = static_cast<uint8_t>(mix >>= 8);
    }
    std::string suffix;
    for (uint8_t byte : random) suffix += Letters[byte % (sizeof Letters - 1)];
    return suffix;
}

// A hidden name beside the final one: ".NAME.XXXXXX.partial", the final name
// cut so that the whole fits in a file name.
std::string TemporaryName(const std::string& name) {
    constexpr size_t Room = NAME_MAX - 16;
    return "." + name.substr(0, Room) + "." + RandomSuffix() + ".partial";
}

}  // namespace

ReplacingFile::ReplacingFile(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Create() {
    Discard();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = TemporaryName(name_);
        const SignalsHeld held;
        const int fd =
            openat(folder_, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        fd_ = fd;
        temporary_ = temporary;
        slot_ = TakeSlot(folder_, temporary_);
        return true;
    }
    errno = EEXIST;
    return false;
}

bool ReplacingFile::Commit() {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 || renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
        const int error = errno;
        Discard();
        errno = error;
        return false;
    }
    // Renamed: nothing is left under the temporary name to remove.
    FreeSlot(slot_);
    slot_ = -1;
    temporary_.clear();
    return true;
}

void ReplacingFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    FreeSlot(slot_);
    slot_ = -1;
}

void RemoveUnfinishedFilesOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveUnfinishedAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : CleanedSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : CleanedSignals) {
        struct sigaction before {};
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace kva
