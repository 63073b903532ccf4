// A file written under a name of its own and put in place whole. Its bytes
// go to a new file beside the final name, created exclusively and without
// following links under a name no one can guess, and renamed over the final
// name once complete: whatever stood at either name (a link planted there, a
// hard link to a file elsewhere) is replaced, never written through, and an
// interrupted run leaves no half-written file under the final name.
#pragma once
#include <string>

namespace kva {

class ReplacingFile {
public:
    // `folder` is a descriptor of the folder that will hold the file (kept
    // open by the caller while this lives); `name` the final name in it.
    ReplacingFile(int folder, std::string name);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the new file unless it was put in place.
    ~ReplacingFile();

    // Makes the new file, open for reading and writing, with the mode a new
    // file gets (0666 less the umask); false with errno set.
    bool Create();
    int fd() const { return fd_; }
    const std::string& temporary_name() const { return temporary_; }

    // Closes the file and renames it over the final name; false with errno
    // set, the new file removed.
    bool Commit();

private:
    void Discard();

    int folder_;
    std::string name_;
    std::string temporary_;
    int fd_ = -1;
    int slot_ = -1;  // in the table the signal handler cleans up
};

// From now on SIGINT, SIGTERM and SIGHUP first remove every new file not yet
// put in place, then end the process as the signal would have.
void RemoveUnfinishedFilesOnSignals();

}  // namespace kva
