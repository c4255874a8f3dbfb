#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/failure.h"
#include "platform/read_behind.h"

namespace trelvo::platform {

// Small enough to stay in the processor's cache between the read and the
// checksum.
constexpr std::size_t kReadBackBuffer = 256 << 10;

struct ReadBehind::Reader {
  Reader(OutputFile& out, const ByteObserver& observe)
      : out(out), observe(observe), start(::lseek(out.Descriptor(), 0, SEEK_CUR)),
        written(start), observed(start) {
    if (start < 0) throw FailureFromErrno(errno, out.Path());
  }

  void Run() {
    try {
      std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kReadBackBuffer]);
      for (;;) {
        std::int64_t upTo = 0;
        {
          std::unique_lock<std::mutex> lock(mutex);
          wake.wait(lock, [&] { return stop || written > observed; });
          if (abandon || (stop && written == observed)) return;
          upTo = written;
        }
        while (observed < upTo) {
          const auto want = static_cast<std::size_t>(
              std::min<std::int64_t>(upTo - observed, kReadBackBuffer));
          const ssize_t n = ::pread(out.Descriptor(), buffer.get(), want, observed);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) throw FailureFromErrno(errno, out.Path());
          if (n == 0) throw Failure(err::PastEndOfFile, out.Path());
          observe(buffer.get(), static_cast<std::size_t>(n));
          {
            std::lock_guard<std::mutex> lock(mutex);
            observed += n;
            if (abandon) return;
          }
          caughtUp.notify_one();
        }
      }
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        failure = std::current_exception();
      }
      caughtUp.notify_one();
    }
  }

  OutputFile& out;
  const ByteObserver& observe;
  const std::int64_t start;
  std::mutex mutex;
  std::condition_variable wake;      // for the reader: more is written
  std::condition_variable caughtUp;  // for the copy: more is observed
  std::int64_t written;   // the output's end, as the copies report it
  std::int64_t observed;  // how far the observer has seen
  bool stop = false;      // nothing more will be written
  bool abandon = false;   // and what is left unobserved no longer matters
  std::exception_ptr failure;
  std::thread thread;
};

ReadBehind::ReadBehind(OutputFile& out, ByteObserver observe)
    : observe_(std::move(observe)), reader_(std::make_unique<Reader>(out, observe_)) {}

ReadBehind::~ReadBehind() {
  if (!reader_->thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(reader_->mutex);
    reader_->stop = reader_->abandon = true;
  }
  reader_->wake.notify_one();
  reader_->thread.join();
}

void ReadBehind::Wrote(std::int64_t size) {
  if (size <= 0) return;
  Reader& r = *reader_;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    // A failed read-back fails the copy now rather than at its end.
    if (r.failure) std::rethrow_exception(r.failure);
    r.written += size;
  }
  // Started with the first bytes, so that a copy that writes nothing costs
  // no thread.
  if (!r.thread.joinable()) {
    try {
      r.thread = std::thread([&r] { r.Run(); });
    } catch (const std::system_error&) {
      throw Failure(err::OutOfMemory, r.out.Path());
    }
  }
  r.wake.notify_one();
  // Where the kernel only shares blocks (reflinks on XFS and btrfs) the copy
  // is done at once and everything would be read back from the disk in
  // Finish, with no progress shown; kept close behind, the copy advances,
  // and reports progress, at the pace of the reading.
  std::unique_lock<std::mutex> lock(r.mutex);
  r.caughtUp.wait(lock, [&r] { return r.failure || r.written - r.observed <= kReadBehindLag; });
  if (r.failure) std::rethrow_exception(r.failure);
}

void ReadBehind::Finish() {
  Reader& r = *reader_;
  if (r.thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      r.stop = true;
    }
    r.wake.notify_one();
    r.thread.join();
  }
  if (r.failure) std::rethrow_exception(r.failure);
}

}  // namespace trelvo::platform
