#include "core/parallel_copy.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/checksum.h"
#include "platform/cores.h"
#include "platform/failure.h"
#include "platform/progress_meter.h"

namespace trelvo {
namespace {

// Jobs handed out ahead of the oldest unfinished one: bounds the CRC-32s
// that wait to be joined in order, whatever the number of jobs.
constexpr std::int64_t kAhead = 1024;
// The longest the window goes without events while copies run side by side.
constexpr auto kEventsEvery = std::chrono::milliseconds(50);
// What the workers' buffers hold together at most, however many cores
// there are.
constexpr std::size_t kBuffersTogether = 8 << 20;

// What the coordinating thread shows between steps.
class Progress {
 public:
  Progress(WindowOps& window, const CopyJobs& jobs) : window_(window), jobs_(jobs) {}
  void Show(std::int64_t jobsDone, std::int64_t bytesDone) {
    if (jobs_.showDone) jobs_.showDone(jobsDone);
    window_.ShowBytesDone(bytesDone, jobs_.bytes);
    window_.ProcessEvents();
  }

 private:
  WindowOps& window_;
  const CopyJobs& jobs_;
};

// The CRC-32 and length of one job's bytes.
class JobSum {
 public:
  explicit JobSum(bool wanted) {
    if (wanted) observe_ = [this](const std::uint8_t* data, std::size_t size) { crc_.Update(data, size); };
  }
  JobSum(const JobSum&) = delete;
  JobSum& operator=(const JobSum&) = delete;
  const platform::ByteObserver& Observer() const { return observe_; }
  void Counted(std::int64_t bytes) { length_ += bytes; }
  std::uint32_t Crc() const { return crc_.Value(); }
  std::int64_t Length() const { return length_; }

 private:
  Crc32 crc_;
  std::int64_t length_ = 0;
  platform::ByteObserver observe_;
};

// Joins job CRC-32s in job order into the whole one.
class WholeSum {
 public:
  WholeSum(const CopyJobs& jobs, bool wanted) : jobs_(jobs), wanted_(wanted) {}
  void Add(std::int64_t k, std::uint32_t crc, std::int64_t length) {
    if (!wanted_) return;
    whole_.Append(crc, length);
    if (jobs_.jobCrc) jobs_.jobCrc(k, crc, length);
  }
  std::uint32_t Value() const { return wanted_ ? whole_.Value() : 0; }

 private:
  const CopyJobs& jobs_;
  bool wanted_;
  Crc32 whole_;
};

// One worker: the jobs run in order on the calling thread, each copy at the
// output's position.
class InOrder : public RangeCopier {
 public:
  InOrder(WindowOps& window, const CopyJobs& jobs, bool checksum)
      : jobs_(jobs), checksum_(checksum), progress_(window, jobs), whole_(jobs, checksum) {}

  std::uint32_t Run() {
    progress_.Show(0, 0);
    for (std::int64_t k = 0; k < jobs_.count; ++k) {
      const CopyJob job = jobs_.job(k);
      JobSum sum(checksum_);
      sum_ = &sum;
      job(*this);
      whole_.Add(k, sum.Crc(), sum.Length());
      jobsDone_ = k + 1;
      progress_.Show(jobsDone_, bytesDone_);
    }
    return whole_.Value();
  }

  void Copy(platform::InputFile& in, std::int64_t offset, std::int64_t length,
            platform::OutputFile& out, std::int64_t) override {
    const platform::CopySteps steps = [this](std::int64_t copied, std::int64_t remaining) {
      bytesDone_ += copied;
      sum_->Counted(copied);
      if (pacer_.CountDue(copied, remaining > 0)) progress_.Show(jobsDone_, bytesDone_);
    };
    platform::CopyRangeAt(in, offset, length, out, platform::kAtPosition, steps, sum_->Observer());
  }

 private:
  const CopyJobs& jobs_;
  bool checksum_;
  Progress progress_;
  WholeSum whole_;
  JobSum* sum_ = nullptr;
  std::int64_t jobsDone_ = 0;
  std::int64_t bytesDone_ = 0;
  platform::EventPacer pacer_;
};

// Thrown in a worker's copy once the others are to stop; it ends that
// worker quietly.
struct Abandoned {};

// Several workers: jobs are handed out in order, run side by side, and
// their CRC-32s are joined in order as they finish.
class SideBySide {
 public:
  SideBySide(WindowOps& window, const CopyJobs& jobs, int workers, bool checksum)
      : jobs_(jobs), workers_(workers), checksum_(checksum),
        largestWrite_(std::min(platform::kLargestCopyWrite,
                               kBuffersTogether / static_cast<std::size_t>(workers))),
        progress_(window, jobs),
        whole_(jobs, checksum), finished_(static_cast<std::size_t>(kAhead)) {}

  ~SideBySide() { EndWorkers(); }

  std::uint32_t Run() {
    progress_.Show(0, 0);
    Start();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      coordinator_.wait_for(lock, kEventsEvery, [this] {
        return failure_ || running_ == 0 || unshown_.Due();
      });
      if (failure_) break;
      const bool ended = running_ == 0;
      unshown_.Restart();
      const std::int64_t jobsDone = jobsDone_;
      const std::int64_t bytesDone = bytesDone_;
      lock.unlock();
      progress_.Show(jobsDone, bytesDone);
      if (ended) break;
      lock.lock();
      ++shows_;
      shown_.notify_all();
    }
    if (lock.owns_lock()) lock.unlock();
    EndWorkers();
    if (failure_) std::rethrow_exception(failure_);
    return whole_.Value();
  }

 private:
  struct Finished {
    bool done = false;
    std::uint32_t crc = 0;
    std::int64_t length = 0;
  };

  // One job's copies, counted as they advance; they end at their next step
  // once the others are to stop.
  class Copier : public RangeCopier {
   public:
    Copier(SideBySide& owner, bool checksum) : owner_(owner), sum_(checksum) {}
    void Copy(platform::InputFile& in, std::int64_t offset, std::int64_t length,
              platform::OutputFile& out, std::int64_t outOffset) override {
      const platform::CopySteps steps = [this](std::int64_t copied, std::int64_t) {
        sum_.Counted(copied);
        owner_.Advanced(copied);
      };
      platform::CopyRangeAt(in, offset, length, out, outOffset, steps, sum_.Observer(),
                            owner_.largestWrite_);
    }
    const JobSum& Sum() const { return sum_; }

   private:
    SideBySide& owner_;
    JobSum sum_;
  };

  void Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.reserve(static_cast<std::size_t>(workers_));
    for (int i = 0; i < workers_; ++i) {
      try {
        threads_.emplace_back([this] { Work(); });
        ++running_;
      } catch (const std::system_error&) {
        // Fewer workers do the same work; none at all is out of resources.
        if (threads_.empty()) throw Failure(FailureKind::OutOfMemory);
        break;
      }
    }
  }

  void Work() {
    try {
      for (;;) {
        std::int64_t k = 0;
        CopyJob job;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          room_.wait(lock, [this] {
            return stop_ || next_ >= jobs_.count || next_ < joined_ + kAhead;
          });
          if (stop_ || next_ >= jobs_.count) break;
          k = next_++;
          job = jobs_.job(k);
        }
        Copier copier(*this, checksum_);
        job(copier);
        JobDone(k, copier.Sum());
      }
    } catch (const Abandoned&) {
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The first failure is the one to report; the others follow from the stop.
      if (!stop_) failure_ = std::current_exception();
      stop_ = true;
      room_.notify_all();
      shown_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    coordinator_.notify_one();
  }

  // As one at a time, the window gets its events at least once every
  // kCopyChunk bytes copied: a copy that got that far waits for them.
  void Advanced(std::int64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop_) throw Abandoned();
    bytesDone_ += bytes;
    unshown_.Count(bytes);
    if (unshown_.Due()) {
      const std::int64_t shows = shows_;
      coordinator_.notify_one();
      shown_.wait(lock, [&] { return stop_ || shows_ != shows; });
      if (stop_) throw Abandoned();
    }
  }

  void JobDone(std::int64_t k, const JobSum& sum) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++jobsDone_;
    finished_[static_cast<std::size_t>(k % kAhead)] = {true, sum.Crc(), sum.Length()};
    for (;;) {
      Finished& next = finished_[static_cast<std::size_t>(joined_ % kAhead)];
      if (!next.done) break;
      whole_.Add(joined_, next.crc, next.length);
      next.done = false;
      ++joined_;
    }
    room_.notify_all();
  }

  // No worker outlives the run, whatever ends it.
  void EndWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    shown_.notify_all();
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  const CopyJobs& jobs_;
  const int workers_;
  const bool checksum_;
  const std::size_t largestWrite_;
  Progress progress_;
  WholeSum whole_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable coordinator_;  // for this thread: progress, an end or a failure
  std::condition_variable room_;         // for the workers: a job may be handed out
  std::condition_variable shown_;        // for the workers: the window had its events
  std::vector<Finished> finished_;       // jobs done but not yet joined, by k % kAhead
  std::int64_t next_ = 0;                // the next job to hand out
  std::int64_t joined_ = 0;              // jobs whose CRC-32 is joined
  std::int64_t jobsDone_ = 0;
  std::int64_t bytesDone_ = 0;
  platform::EventPacer unshown_;  // bytes copied since the progress was last shown
  std::int64_t shows_ = 0;    // times it was shown
  int running_ = 0;
  bool stop_ = false;
  std::exception_ptr failure_;
};

}  // namespace

int WorkersFor(std::int64_t jobs, std::int64_t bytes, const platform::InputFile& source) {
  if (jobs < 2 || (bytes < kParallelFromBytes && jobs < kParallelFromJobs)) return 1;
  if (platform::ReadingSeeks(source)) return 1;
  return static_cast<int>(std::min<std::int64_t>(platform::CopyWorkers(), jobs));
}

std::uint32_t RunCopyJobs(WindowOps& window, const CopyJobs& jobs, int workers, bool checksum) {
  if (workers <= 1) return InOrder(window, jobs, checksum).Run();
  return SideBySide(window, jobs, workers, checksum).Run();
}

}  // namespace trelvo
