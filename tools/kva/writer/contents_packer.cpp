/*
 * Loads a job's files and compresses their pieces on worker threads, while the calling thread
 * hands the results over in index order. A file has a slot in a queue from the start of its load
 * until its turn comes. One worker loads the file and queues its pieces, any worker may compress
 * them, and the one that finishes the last piece marks the slot ready. One mutex guards the queues
 * and counters; loading, compressing and the callbacks run without it.
 */
#include "tools/kva/writer/contents_packer.h"

#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "tools/kva/writer/lz_compress.h"

namespace kva {

namespace {

// Input bytes loaded ahead of the file being written. The file being written
// is always loaded, however large.
constexpr uint64_t LoadAheadBudget = uint64_t{24} << 20;
constexpr auto ProgressInterval = std::chrono::milliseconds(200);

// Until `ready` is set under the mutex the slot belongs to the workers, afterwards to the calling
// thread. Each piece is written to its own element, so that needs no lock.
struct Slot {
    LoadedContents contents;
    uint8_t escape = 0;
    std::vector<std::vector<uint8_t>> pieces;
    size_t pieces_left = 0;
    std::exception_ptr error;
    bool ready = false;
};

// The pointer stays good because a deque's push_back and pop_front leave the other elements in
// place, and a slot is popped only after its last piece.
struct PieceTask {
    Slot* slot;
    size_t index;
};

class Packer {
public:
    explicit Packer(const ContentsJob& job) : job_(job) {}

    void Run() {
        const size_t count = job_.sizes.size();
        const int threads = std::max(1, job_.threads);
        std::vector<std::thread> workers;
        // Stops and joins the workers however Run is left.
        struct Joiner {
            Packer& packer;
            std::vector<std::thread>& workers;
            ~Joiner() {
                {
                    std::lock_guard lock(packer.mutex_);
                    // Set under the mutex, or a worker that has just read false could miss the
                    // wake-up and the join would never end.
                    packer.stopping_ = true;
                }
                packer.work_changed_.notify_all();
                for (std::thread& worker : workers) worker.join();
            }
        } joiner{*this, workers};
        // Started after `joiner` exists, so that threads already running are joined if a later one
        // cannot be created.
        for (int i = 0; i < threads; ++i) workers.emplace_back([this] { Work(); });

        for (size_t index = 0; index < count; ++index) {
            Slot slot = TakeReady(index);
            if (slot.error) std::rethrow_exception(slot.error);
            const std::span<const uint8_t> bytes = slot.contents.bytes;
            // No pieces means an empty file, one above MaxBlockInput, or a job without
            // compression.
            if (slot.pieces.empty()) {
                job_.deliver(index, bytes, nullptr);
            } else {
                const std::vector<uint8_t> block = JoinPieces(bytes.size(), slot.escape, slot.pieces);
                job_.deliver(index, bytes, block.size() < bytes.size() ? &block : nullptr);
            }
        }
    }

private:
    // Waits for file `index` (the oldest still held), reporting progress
    // meanwhile, and takes it out.
    Slot TakeReady(size_t index) {
        std::unique_lock lock(mutex_);
        while (slots_.empty() || !slots_.front().ready) {
            ready_changed_.wait_for(lock, ProgressInterval);
            ReportProgress(lock);
        }
        // `bytes` stays valid through the move, since a moved vector hands over its buffer.
        Slot slot = std::move(slots_.front());
        slots_.pop_front();
        ++first_held_;
        // Gives back the expected size that Work reserved, not the loaded one, so the sum balances
        // even if the file has changed.
        reserved_ -= job_.sizes[index];
        ReportProgress(lock);
        lock.unlock();
        work_changed_.notify_all();
        return slot;
    }

    void ReportProgress(std::unique_lock<std::mutex>& lock) {
        // The lock is dropped around the callback so that workers go on meanwhile; callers must
        // check shared state again afterwards.
        if (!job_.progress) return;
        const uint64_t done = done_bytes_;
        lock.unlock();
        job_.progress(done);
        lock.lock();
    }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stopping_) return;
            if (!pieces_.empty()) {
                const PieceTask task = pieces_.front();
                pieces_.pop_front();
                lock.unlock();
                CompressOnePiece(task);
                lock.lock();
                continue;
            }
            const size_t index = next_to_load_;
            // With 20 MiB reserved, a 5 MiB file would pass the 24 MiB budget and has to wait.
            // Once it is the oldest file not yet taken it is loaded regardless, or TakeReady would
            // wait for it forever.
            if (index < job_.sizes.size() &&
                (index == first_held_ || reserved_ + job_.sizes[index] <= LoadAheadBudget)) {
                ++next_to_load_;
                ++loading_;
                reserved_ += job_.sizes[index];
                Slot& slot = slots_.emplace_back();
                lock.unlock();
                Load(index, slot);
                lock.lock();
                --loading_;
                // Workers with no file left to load sleep while a load may still queue pieces;
                // this wakes them to return.
                if (loading_ == 0) work_changed_.notify_all();
                continue;
            }
            // Done once every file is loaded and no load may queue more pieces.
            if (index == job_.sizes.size() && loading_ == 0) return;
            work_changed_.wait(lock);
        }
    }

    // Loads a file and queues its pieces, or marks it ready to be stored.
    // Called without the lock; `slot` stays where it is until it is ready.
    void Load(size_t index, Slot& slot) {
        size_t piece_count = 0;
        try {
            slot.contents = job_.load(index);
            const std::span<const uint8_t> bytes = slot.contents.bytes;
            if (job_.compress && bytes.size() <= MaxBlockInput) {
                piece_count = PieceCount(bytes.size());
                slot.escape = LeastFrequentByte(bytes);
                slot.pieces.resize(piece_count);
            }
        } catch (...) {
            // Kept for Run to rethrow at this file's turn; without pieces the slot becomes ready
            // at once.
            slot.error = std::current_exception();
            piece_count = 0;
            slot.pieces.clear();
        }
        std::lock_guard lock(mutex_);
        if (piece_count == 0) {
            done_bytes_ += slot.contents.bytes.size();
            slot.ready = true;
            ready_changed_.notify_one();
            return;
        }
        slot.pieces_left = piece_count;
        for (size_t i = 0; i < piece_count; ++i) pieces_.push_back({&slot, i});
        work_changed_.notify_all();
    }

    void CompressOnePiece(const PieceTask& task) {
        Slot& slot = *task.slot;
        std::exception_ptr error;
        try {
            slot.pieces[task.index] = CompressPiece(slot.contents.bytes, task.index, slot.escape, job_.level);
        } catch (...) {
            error = std::current_exception();
        }
        const size_t start = task.index * PieceSize;
        const uint64_t piece_bytes = std::min(slot.contents.bytes.size() - start, PieceSize);
        std::lock_guard lock(mutex_);
        // The first error stands. The file's other pieces still run, because the slot may leave
        // only when no task points to it.
        if (error && !slot.error) slot.error = error;
        done_bytes_ += piece_bytes;
        if (--slot.pieces_left == 0) {
            slot.ready = true;
            ready_changed_.notify_one();
        }
    }

    const ContentsJob& job_;
    std::mutex mutex_;
    std::condition_variable work_changed_;   // a piece queued, a file written, or stopping
    std::condition_variable ready_changed_;  // a file is ready
    std::deque<Slot> slots_;                 // files first_held_ .. next_to_load_ - 1
    std::deque<PieceTask> pieces_;
    size_t first_held_ = 0;
    size_t next_to_load_ = 0;
    size_t loading_ = 0;     // files being loaded now
    uint64_t reserved_ = 0;  // expected sizes of the files held
    uint64_t done_bytes_ = 0;
    bool stopping_ = false;
};

}  // namespace

void PackContents(const ContentsJob& job) { Packer(job).Run(); }

int AvailableCores() {
    cpu_set_t set;
    // The affinity mask counts only the CPUs this process may use. The fallback may report 0 when
    // the number is unknown, hence the lower bound.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace kva
