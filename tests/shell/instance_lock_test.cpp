// The one-copy lock: one per user and display, in a folder of the user's own
// or under a name with the user's id, and never opened through a link or
// into a file that another user planted.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/instance_lock.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;   // nobody

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

fs::path MakePrivateFolder() {
    std::string pattern = (fs::temp_directory_path() / "tessel-lock-XXXXXX").string();
    return mkdtemp(pattern.data());
}

// Runs `step` in a child process as another user; the child says 'r' on the
// pipe once the step is done and then waits to be killed, so that whatever
// it holds (a lock) stays held. Gives the child's id, or -1.
pid_t AsOtherUserHolding(const std::function<bool()>& step) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        const bool done = setgid(kOtherUser) == 0 && setuid(kOtherUser) == 0 && step();
        const char answer = done ? 'r' : 'x';
        (void)!write(ready[1], &answer, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char answer = 'x';
    const bool read_it = child > 0 && read(ready[0], &answer, 1) == 1;
    close(ready[0]);
    if (read_it && answer == 'r') return child;
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return -1;
}

void Stop(pid_t child) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST(InstanceLock, KeyIsPerDisplay) {
    struct Case {
        const char* driver;
        const char* display;
        const char* wayland;
    };
    auto key = [](const Case& c) {
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        return kit::InstanceLockKey("Tessel -Prototype-", c.driver);
    };
    // The screen number names no other desktop.
    EXPECT_EQ(key({"x11", ":0", nullptr}), key({"x11", ":0.0", nullptr}));
    EXPECT_EQ(key({"x11", "host:3", nullptr}), key({"x11", "host:3.1", nullptr}));
    // A variable of the driver not in use changes nothing.
    EXPECT_EQ(key({"x11", ":0", "wayland-1"}), key({"x11", ":0", nullptr}));
    EXPECT_EQ(key({"wayland", ":0", nullptr}), key({"wayland", ":1", "wayland-0"}));
    // Other displays, other drivers, other titles: other keys.
    EXPECT_NE(key({"x11", ":0", nullptr}), key({"x11", ":1", nullptr}));
    EXPECT_NE(key({"x11", ":0", nullptr}), key({"x11", "host:0", nullptr}));
    EXPECT_NE(key({"wayland", nullptr, "wayland-0"}), key({"wayland", nullptr, "wayland-1"}));
    EXPECT_NE(key({"x11", ":0", "wayland-0"}), key({"wayland", ":0", "wayland-0"}));
    ScopedEnv display("DISPLAY", ":0");
    EXPECT_NE(kit::InstanceLockKey("Tessel -Prototype-", "x11"), kit::InstanceLockKey("Other", "x11"));
}

TEST(InstanceLock, LivesInAFolderOfTheUsersOwnOrCarriesTheUsersId) {
    const fs::path own = MakePrivateFolder();   // 0700, ours
    const fs::path shared = MakePrivateFolder();
    fs::permissions(shared, fs::perms::all);    // 0777: anyone may put a file there
    const std::string in_tmp = "/tmp/tessel-" + std::to_string(geteuid()) + "-";
    struct Case {
        const char* what;
        std::optional<std::string> runtime;   // XDG_RUNTIME_DIR; unset when empty
        std::string expected_prefix;
    } cases[] = {
        {"unset", std::nullopt, in_tmp},
        {"relative", "run/user", in_tmp},
        {"missing", (own / "gone").string(), in_tmp},
        {"writable by all", shared.string(), in_tmp},
        {"our own", own.string(), own.string() + "/tessel-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime ? c.runtime->c_str() : nullptr);
        const std::string path = kit::InstanceLockPath("a key");
        EXPECT_EQ(path.rfind(c.expected_prefix, 0), 0u) << path;
        EXPECT_EQ(path.substr(path.size() - 5), ".lock");
    }
    if (geteuid() == 0) {
        // After su the variable often still names the first user's folder.
        ASSERT_EQ(chown(own.c_str(), kOtherUser, kOtherUser), 0);
        ScopedEnv runtime("XDG_RUNTIME_DIR", own.c_str());
        EXPECT_EQ(kit::InstanceLockPath("a key").rfind(in_tmp, 0), 0u) << "another user's runtime folder";
    }
    fs::remove_all(own);
    fs::remove_all(shared);
}

// What stands at the lock's name and is not a plain file of ours is neither
// opened through nor taken for a running copy.
TEST(InstanceLock, ALinkOrOddFileAtTheNameIsNeverFollowedNorBlocks) {
    const fs::path folder = MakePrivateFolder();
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.c_str());
    const std::string key = "tessel odd lock " + std::to_string(getpid());
    const fs::path lock = kit::InstanceLockPath(key.c_str());
    ASSERT_EQ(lock.parent_path(), folder);
    const fs::path target = folder / "victim";

    fs::create_symlink(target, lock);   // to nowhere: following it makes the target
    EXPECT_EQ(kit::AcquireInstanceLock(key.c_str()), -2);
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    fs::remove(lock);

    { std::ofstream(target) << "precious"; }
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target, lock);
    EXPECT_EQ(kit::AcquireInstanceLock(key.c_str()), -2);
    fs::remove(lock);

    fs::create_hard_link(target, lock);   // a second name of another file
    EXPECT_EQ(kit::AcquireInstanceLock(key.c_str()), -2);
    EXPECT_EQ(fs::file_size(target), 8u);
    fs::remove(lock);

    ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    EXPECT_EQ(kit::AcquireInstanceLock(key.c_str()), -2);
    fs::remove(lock);

    // With the name free again the lock works as before.
    const int held = kit::AcquireInstanceLock(key.c_str());
    EXPECT_GE(held, 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
    EXPECT_EQ(kit::AcquireInstanceLock(key.c_str()), -1);
    kit::ReleaseInstanceLock(held);
    fs::remove_all(folder);
}

// Two users on one machine, without XDG_RUNTIME_DIR (so both use /tmp, where
// anyone may make a file): another user's game, a link or a held file that
// user planted at this user's name never keep this user's game from starting
// and are never written through. The kernel's protections for links and
// files in sticky folders (fs.protected_*) may refuse the open as well; the
// lock holds without them.
TEST(InstanceLock, AnotherUserNeitherBlocksNorRedirectsTheLock) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a second user (uid 65534) beside this one";
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    const std::string key = "tessel two users " + std::to_string(getpid());
    const std::string ours = kit::InstanceLockPath(key.c_str());
    const fs::path victim_folder = MakePrivateFolder();
    const fs::path victim = victim_folder / "made-by-root";

    // The other user's own game on the same display holds its own lock.
    pid_t other = AsOtherUserHolding([&] {
        return kit::InstanceLockPath(key.c_str()) != ours && kit::AcquireInstanceLock(key.c_str()) >= 0;
    });
    ASSERT_GT(other, 0) << "the other user could not take its own lock";
    int lock = kit::AcquireInstanceLock(key.c_str());
    EXPECT_GE(lock, 0) << "another user's game counted as this user's copy";
    kit::ReleaseInstanceLock(lock);
    Stop(other);
    fs::remove(ours);

    // A link planted at our name, to a file the planter may not make.
    other = AsOtherUserHolding([&] { return symlink(victim.c_str(), ours.c_str()) == 0; });
    ASSERT_GT(other, 0) << "the other user could not plant a link in /tmp";
    lock = kit::AcquireInstanceLock(key.c_str());
    EXPECT_NE(lock, -1) << "a planted link kept the game from starting";
    kit::ReleaseInstanceLock(lock);
    EXPECT_FALSE(fs::exists(fs::symlink_status(victim))) << "the lock was opened through the link";
    Stop(other);
    fs::remove(ours);

    // A file planted at our name and held locked by its maker.
    other = AsOtherUserHolding([&] {
        const int fd = open(ours.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
        return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    });
    ASSERT_GT(other, 0) << "the other user could not plant and hold a file in /tmp";
    lock = kit::AcquireInstanceLock(key.c_str());
    EXPECT_NE(lock, -1) << "a file another user holds kept the game from starting";
    kit::ReleaseInstanceLock(lock);
    struct stat planted {};
    EXPECT_EQ(lstat(ours.c_str(), &planted), 0);
    EXPECT_EQ(planted.st_uid, kOtherUser);
    EXPECT_EQ(planted.st_size, 0);
    Stop(other);
    fs::remove(ours);
    fs::remove("/tmp/tessel-" + std::to_string(kOtherUser) + ours.substr(ours.rfind('-')));
    fs::remove_all(victim_folder);
}

}  // namespace
