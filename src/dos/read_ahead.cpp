#include "dos/read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// Tries `done` for a few microseconds before the caller sleeps: a wait that short costs less
// than a sleep and a wake.
template <class Done>
bool spin_until(Done done) {
  for (int i = 0; i < 256; ++i) {
    if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return done();
}

}  // namespace

ReadAhead::ReadAhead(std::vector<std::string> paths, std::size_t window, std::size_t max_size,
                     Preparer preparer)
    : paths_(std::move(paths)),
      items_(paths_.size()),
      ready_(std::make_unique<std::atomic<int>[]>(paths_.size())),
      window_(window < 4 ? 4 : window),
      max_size_(max_size),
      preparer_(std::move(preparer)) {
  if (paths_.empty()) return;
  const unsigned wanted = preparer_.prepare ? std::max(1u, preparer_.threads) : 1u;
  // The threads take no signal: each stays with the caller's threads, so that a caller that
  // blocks one for a while (a step that must not be cancelled half done) holds it back from
  // the whole process.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    threads_.reserve(wanted);
    for (unsigned worker = 0; worker < wanted; ++worker) {
      threads_.emplace_back([this, worker] { run(worker); });
    }
  } catch (const std::exception&) {
    // No more threads to be had (too little memory for a stack): the ones started do the work,
    // and with none the caller opens every file itself.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (threads_.empty()) {
    for (std::size_t i = 0; i < paths_.size(); ++i) ready_[i].store(1, std::memory_order_relaxed);
  }
}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true);
  }
  have_room_.notify_all();
  for (std::thread& t : threads_) t.join();
}

ReadAhead::Item ReadAhead::take_item() {
  const std::size_t at = taken_.load(std::memory_order_relaxed);
  if (at >= paths_.size()) return {};
  std::atomic<int>& ready = ready_[at];
  if (!spin_until([&ready] { return ready.load() != 0; })) {
    // Whichever of this and the thread's marking of the file comes second sees the other: the
    // thread then tells this wait, under the lock, that it may end.
    std::unique_lock<std::mutex> lock(mutex_);
    caller_waits_.store(true);
    have_file_.wait(lock, [&ready] { return ready.load() != 0; });
    caller_waits_.store(false);
  }
  Item item = std::move(items_[at]);
  items_[at] = Item{};
  taken_.store(at + 1);
  // The threads wait for room while their file is a window ahead: they are told at every
  // quarter of it, not at every file.
  if ((at + 1) % (window_ / 4) == 0 && threads_waiting_.load() != 0) {
    const std::lock_guard<std::mutex> lock(mutex_);
    have_room_.notify_all();
  }
  return item;
}

void ReadAhead::run(unsigned worker) {
  pthread_setname_np(pthread_self(), "kolvane-read");  // as profilers and debuggers show it
  for (;;) {
    const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
    if (i >= paths_.size()) return;
    // File i waits until it is less than a window ahead of the caller.
    const auto has_room = [this, i] { return stop_.load() || i < taken_.load() + window_; };
    if (!spin_until(has_room)) {
      std::unique_lock<std::mutex> lock(mutex_);
      threads_waiting_.fetch_add(1);
      have_room_.wait(lock, has_room);
      threads_waiting_.fetch_sub(1);
    }
    if (stop_.load()) return;
    Item item;
    if (!paths_[i].empty()) item.bytes = read_whole(paths_[i], max_size_);
    if (item.bytes && preparer_.prepare) {
      try {
        item.prepared = preparer_.prepare(worker, paths_[i], *item.bytes);
      } catch (...) {
        item.prepared.reset();  // nothing prepared: the caller does the work itself
      }
    }
    items_[i] = std::move(item);
    ready_[i].store(1);
    if (caller_waits_.load()) {
      const std::lock_guard<std::mutex> lock(mutex_);
      have_file_.notify_one();
    }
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
