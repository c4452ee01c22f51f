#include "dos/read_ahead.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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
