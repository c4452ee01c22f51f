#include "dos/read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "dos/internal.h"

namespace dos::detail {
namespace {

// Reads the descriptor to its end into `bytes` (grown as needed, to max_size + 1 at most), and
// cuts it to what was read. False when a read failed or the file holds more than `max_size`.
bool read_to_end(int fd, std::string& bytes, std::size_t max_size) {
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() > max_size) return false;
      bytes.resize(bytes.size() * 2 < max_size + 1 ? bytes.size() * 2 : max_size + 1);
    }
    const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  if (got > max_size) return false;
  bytes.resize(got);
  return true;
}

}  // namespace

ReadAhead::ReadAhead(std::vector<std::string> paths, std::size_t window, std::size_t max_size)
    : paths_(std::move(paths)),
      read_(paths_.size()),
      window_(window == 0 ? 1 : window),
      max_size_(max_size) {
  if (paths_.empty()) return;
  // The thread takes no signal: each stays with the caller's threads, so that a caller that
  // blocks one for a while (a step that must not be cancelled half done) holds it back from
  // the whole process.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to be had (too little memory for its stack): nothing is read ahead, and the
    // caller opens every file itself.
    done_ = paths_.size();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  have_room_.notify_one();
  if (thread_.joinable()) thread_.join();
}

std::optional<std::string> ReadAhead::take() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (taken_ >= paths_.size()) return std::nullopt;
  if (done_ <= taken_) {
    caller_waits_ = true;
    have_file_.wait(lock, [this] { return done_ > taken_; });
    caller_waits_ = false;
  }
  std::optional<std::string> bytes = std::move(read_[taken_]);
  read_[taken_].reset();
  ++taken_;
  // The thread, once the window is full, is woken only when half of it is free again: one
  // wake for many files.
  const bool wake = thread_waits_ && done_ - taken_ <= window_ / 2;
  lock.unlock();
  if (wake) have_room_.notify_one();
  return bytes;
}

void ReadAhead::run() {
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!stop_ && i - taken_ >= window_) {
        thread_waits_ = true;
        have_room_.wait(lock, [this, i] { return stop_ || i - taken_ <= window_ / 2; });
        thread_waits_ = false;
      }
      if (stop_) return;
    }
    std::optional<std::string> bytes;
    if (!paths_[i].empty()) bytes = read_whole(paths_[i], max_size_);
    bool wake;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      read_[i] = std::move(bytes);
      done_ = i + 1;
      wake = caller_waits_;
    }
    if (wake) have_file_.notify_one();
  }
}

std::optional<std::string> ReadAhead::read_whole(const std::string& path, std::size_t max_size) {
  const int saved = errno;
  // Not blocking: a name that has become a FIFO since it was listed must not stop the thread.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    errno = saved;
    return std::nullopt;
  }
  std::optional<std::string> result;
  struct stat st;
  if (fstat_regular(fd, st) && static_cast<std::size_t>(st.st_size) <= max_size) {
    try {
      // One byte more than the size, so that a file grown since the fstat is seen to go on.
      std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
      if (read_to_end(fd, bytes, max_size)) result = std::move(bytes);
    } catch (const std::bad_alloc&) {
      // Not read whole: the caller opens the file itself, and meets the shortage there if it lasts.
    }
  }
  ::close(fd);
  errno = saved;
  return result;
}

}  // namespace dos::detail
