// Reading whole files ahead on a thread of its own, while the caller works on the ones before
// (the file search's read-ahead, find.cpp).
//
// The files are read in the order given, at most a window of them ahead of the caller, with
// plain host calls (open, fstat, read, close) and nothing of the caller's state. A file comes
// back only when it was read whole: a regular file, of at most the size limit, that opened and
// read without error. For any other the caller opens it itself, as it would without the read
// ahead, so that a file that fails is reported exactly as always. The thread takes no signals.
// Memory that runs out in it leaves that file to the caller; when the thread cannot be started,
// nothing is read ahead.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dos::detail {

class ReadAhead {
 public:
  // Starts reading `paths` (host paths; an empty one is passed over). The thread stops at the
  // end of the list or when the object is destroyed.
  explicit ReadAhead(std::vector<std::string> paths, std::size_t window = 64,
                     std::size_t max_size = 256 * 1024);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The bytes of the next file of the list (the first call gives the first file, and so on),
  // or none when it was not read whole. Waits for the thread when it has not got there yet.
  std::optional<std::string> take();

  // Reads one file whole as the thread does: none when it is not a regular file, is larger
  // than `max_size` or fails to open or read.
  static std::optional<std::string> read_whole(const std::string& path, std::size_t max_size);

 private:
  void run();

  std::vector<std::string> paths_;
  std::vector<std::optional<std::string>> read_;  // by index; taken ones are left empty
  std::size_t window_;
  std::size_t max_size_;
  std::size_t done_ = 0;   // files the thread has finished (guarded by mutex_)
  std::size_t taken_ = 0;  // files taken by the caller (guarded by mutex_)
  bool stop_ = false;
  bool caller_waits_ = false;  // take() waits for a file
  bool thread_waits_ = false;  // the thread waits for room in the window
  std::mutex mutex_;
  std::condition_variable have_file_;
  std::condition_variable have_room_;
  std::thread thread_;
};

}  // namespace dos::detail
