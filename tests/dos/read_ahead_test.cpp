#include "dos/read_ahead.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string write_file(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

class ReadAheadTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "read_ahead_" + std::to_string(::getpid());
    ::mkdir(dir_.c_str(), 0755);
  }
  void TearDown() override {
    for (const std::string& p : made_) std::remove(p.c_str());
    ::rmdir(sub_.c_str());
    ::rmdir(dir_.c_str());
  }
  std::string file(const std::string& name, const std::string& bytes) {
    made_.push_back(write_file(dir_ + "/" + name, bytes));
    return made_.back();
  }
  std::string dir_;
  std::string sub_;
  std::vector<std::string> made_;
};

// Files come back in the order given, whole, through a window smaller than the list; anything
// that is not a regular file read whole comes back as none.
TEST_F(ReadAheadTest, FilesInOrderAndNoneForWhatCannotBeRead) {
  std::vector<std::string> paths;
  std::vector<std::optional<std::string>> want;
  for (int i = 0; i < 40; ++i) {
    const std::string bytes(static_cast<std::size_t>(i) * 97, static_cast<char>('a' + i % 26));
    paths.push_back(file("f" + std::to_string(i), bytes));
    want.emplace_back(bytes);
  }
  sub_ = dir_ + "/sub";
  ::mkdir(sub_.c_str(), 0755);
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  made_.push_back(fifo);
  const std::string large = file("large", std::string(5000, 'x'));
  for (const std::string& odd : {dir_ + "/missing", sub_, fifo, large, std::string()}) {
    paths.insert(paths.begin() + 7, odd);
    want.insert(want.begin() + 7, std::nullopt);
  }
  dos::detail::ReadAhead ahead(paths, 3, 4096);
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(ahead.take(), want[i]) << paths[i];
  EXPECT_EQ(ahead.take(), std::nullopt);  // past the end of the list
}

struct Length : dos::Prepared {
  std::size_t bytes = 0;
  unsigned worker = 0;
};

// With a preparer, several threads read and prepare: the files still come back in the order
// given, each with what was made of its own bytes; a file not read whole is not prepared, and
// a preparer that throws or makes nothing leaves its file with its bytes alone.
TEST_F(ReadAheadTest, PreparedOnSeveralThreadsAndTakenInOrder) {
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) {
    paths.push_back(file("p" + std::to_string(i), std::string(static_cast<std::size_t>(i), 'p')));
  }
  paths[17] = dir_ + "/missing";
  dos::Preparer preparer;
  preparer.threads = 4;
  std::vector<int> calls(4, 0);  // by worker: each thread writes its own
  preparer.prepare = [&calls](unsigned worker, const std::string& path,
                              const std::string& bytes) -> std::unique_ptr<dos::Prepared> {
    EXPECT_LT(worker, 4u);
    ++calls[worker];
    if (bytes.size() % 10 == 3) throw std::runtime_error("not this one");
    if (bytes.size() % 10 == 7) return nullptr;
    auto made = std::make_unique<Length>();
    made->bytes = bytes.size();
    made->worker = worker;
    EXPECT_NE(path.find("/p"), std::string::npos);
    return made;
  };
  {
    dos::detail::ReadAhead ahead(paths, 8, 4096, preparer);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      dos::detail::ReadAhead::Item item = ahead.take_item();
      if (i == 17) {
        EXPECT_FALSE(item.bytes);
        EXPECT_FALSE(item.prepared);
        continue;
      }
      ASSERT_TRUE(item.bytes) << i;
      EXPECT_EQ(*item.bytes, std::string(i, 'p'));
      const auto* made = dynamic_cast<const Length*>(item.prepared.get());
      if (i % 10 == 3 || i % 10 == 7) {
        EXPECT_EQ(made, nullptr) << i;
      } else {
        ASSERT_NE(made, nullptr) << i;
        EXPECT_EQ(made->bytes, i);
      }
    }
    EXPECT_FALSE(ahead.take_item().bytes);
  }
  int total = 0;
  for (int c : calls) total += c;
  EXPECT_EQ(total, 299);  // every file read whole, once
}

// Destroyed early with several threads at work, it stops them all.
TEST_F(ReadAheadTest, SeveralThreadsStopWhenDestroyedEarly) {
  const std::vector<std::string> paths(2000, file("many", "text"));
  dos::Preparer preparer;
  preparer.threads = 3;
  preparer.prepare = [](unsigned, const std::string&, const std::string&) {
    return std::make_unique<Length>();
  };
  for (int taken = 0; taken < 40; taken += 13) {
    dos::detail::ReadAhead ahead(paths, 16, 4096, preparer);
    for (int i = 0; i < taken; ++i) EXPECT_TRUE(ahead.take_item().prepared);
  }
}

// The hand-over between the threads and the caller alone, as fast as it goes (names that are
// passed over, nothing read), through small and large windows: every file comes back and
// neither side sleeps for ever waiting for the other (a lost wake hangs here).
TEST_F(ReadAheadTest, NoWaitIsLeftWithoutItsWake) {
  const std::vector<std::string> paths(30000);
  for (const unsigned threads : {2u, 4u, 8u}) {
    for (const std::size_t window : {4, 64}) {
      dos::Preparer preparer;
      preparer.threads = threads;
      preparer.prepare = [](unsigned, const std::string&, const std::string&) {
        return std::make_unique<Length>();
      };
      dos::detail::ReadAhead ahead(paths, window, 4096, preparer);
      for (std::size_t i = 0; i < paths.size(); ++i) ASSERT_FALSE(ahead.take_item().bytes);
      EXPECT_FALSE(ahead.take_item().bytes);
    }
  }
}

TEST_F(ReadAheadTest, ReadWholeTakesTheSizeLimit) {
  const std::string path = file("limit", std::string(100, 'y'));
  EXPECT_EQ(dos::detail::ReadAhead::read_whole(path, 100), std::string(100, 'y'));
  EXPECT_EQ(dos::detail::ReadAhead::read_whole(path, 99), std::nullopt);
  EXPECT_EQ(dos::detail::ReadAhead::read_whole(file("empty", ""), 10), std::string());
}

// Destroyed before its files are taken, it stops its thread.
TEST_F(ReadAheadTest, StopsWhenDestroyedEarly) {
  std::vector<std::string> paths(500, file("same", "text"));
  for (int taken = 0; taken < 3; ++taken) {
    dos::detail::ReadAhead ahead(paths, 4);
    for (int i = 0; i < taken; ++i) EXPECT_EQ(ahead.take(), "text");
  }
}

volatile sig_atomic_t g_signals = 0;
extern "C" void count_signal(int) {
  g_signals = g_signals + 1;
}

// A signal that the caller blocks stays pending while the thread runs: the thread never takes
// it in the caller's place.
TEST_F(ReadAheadTest, ThreadTakesNoSignal) {
  struct sigaction sa = {};
  struct sigaction before = {};
  sa.sa_handler = count_signal;
  ASSERT_EQ(::sigaction(SIGUSR1, &sa, &before), 0);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, nullptr), 0);
  {
    dos::detail::ReadAhead ahead(std::vector<std::string>(8, file("sig", "text")), 2);
    ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);
    ::usleep(50000);
    EXPECT_EQ(g_signals, 0);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGUSR1), 1);
    EXPECT_EQ(ahead.take(), "text");
  }
  ASSERT_EQ(::pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr), 0);  // delivered now
  EXPECT_EQ(g_signals, 1);
  ::sigaction(SIGUSR1, &before, nullptr);
}

}  // namespace
