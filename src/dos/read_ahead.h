// Reading whole files ahead on threads of their own, while the caller works on the ones before
// (the file search's read-ahead, find.cpp), and preparing each one there when asked.
//
// The files are taken up in the order given, at most a window of them ahead of the caller, with
// plain host calls (open, fstat, read, close) and nothing of the caller's state, and come back
// in that order. A file comes back only when it was read whole: a regular file, of at most the
// size limit, that opened and read without error. For any other the caller opens it itself, as
// it would without the read ahead, so that a file that fails is reported exactly as always.
// The threads take no signals. Memory that runs out in them leaves that file to the caller;
// when no thread can be started, nothing is read ahead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dos/dos.h"

namespace dos::detail {

class ReadAhead {
 public:
  // What came of one file: its bytes when they were read whole, and what the preparer made of
  // them.
  struct Item {
    std::optional<std::string> bytes;
    std::unique_ptr<Prepared> prepared;
  };

  // Starts reading `paths` (host paths; an empty one is passed over) on the preparer's threads
  // (one without a preparer), each file prepared by the thread that read it. The threads stop
  // at the end of the list or when the object is destroyed.
  explicit ReadAhead(std::vector<std::string> paths, std::size_t window = 64,
                     std::size_t max_size = 256 * 1024, Preparer preparer = {});
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next file of the list (the first call gives the first file, and so on); an empty item
  // past the end. Waits for the threads when they have not got there yet.
  Item take_item();
  // The bytes of the next file, or none when it was not read whole.
  std::optional<std::string> take() { return take_item().bytes; }

  // Reads one file whole as the threads do: none when it is not a regular file, is larger
  // than `max_size` or fails to open or read.
  static std::optional<std::string> read_whole(const std::string& path, std::size_t max_size);

 private:
  void run(unsigned worker);

  std::vector<std::string> paths_;
  std::vector<Item> items_;  // by index: written once by the thread that read it, then taken
  std::unique_ptr<std::atomic<int>[]> ready_;  // items_[i] is written
  std::size_t window_;
  std::size_t max_size_;
  Preparer preparer_;
  // The counts and flags are atomics in sequential consistency: a side that goes to sleep sets
  // its flag under the lock before it looks again, and the other side looks at that flag after
  // its change, so one of the two always sees the other.
  std::atomic<std::size_t> next_{0};   // the next file a thread takes up
  std::atomic<std::size_t> taken_{0};  // files taken by the caller
  std::atomic<bool> stop_{false};
  std::atomic<bool> caller_waits_{false};     // take_item() sleeps until its file is done
  std::atomic<unsigned> threads_waiting_{0};  // threads that sleep until there is room
  std::mutex mutex_;                          // for the sleeps only
  std::condition_variable have_file_;
  std::condition_variable have_room_;
  std::vector<std::thread> threads_;
};

}  // namespace dos::detail
