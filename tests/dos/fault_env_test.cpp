// The fault seam armed from KV_FAULT_AT (the layer built with KV_FAULT_SEAM_ENV).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dos/dos.h"
#include "dos/fault.h"
#include "support/e2e.h"

namespace {

// In a child with KV_FAULT_AT = `value` (unset when null): opens, writes and closes a file;
// exits with the number of the first operation that failed (0: none).
int run_child(const char* value, const std::string& dir) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (value)
      ::setenv("KV_FAULT_AT", value, 1);
    else
      ::unsetenv("KV_FAULT_AT");
    dos::File* f = dos::fopen(dir + "/a", "wb");
    if (f == nullptr) ::_exit(errno == EIO ? 1 : 90);
    dos::fputs("x", f);
    if (dos::fflush(f) != 0) ::_exit(errno == EIO ? 2 : 91);
    if (dos::fclose(f) != 0) ::_exit(errno == EIO ? 3 : 92);
    if (dos::rename(dir + "/a", dir + "/b") != 0) ::_exit(errno == EIO ? 4 : 93);
    if (dos::remove(dir + "/b") != 0) ::_exit(errno == EIO ? 5 : 94);
    ::_exit(dos::fault::operations() == 5 ? 0 : 95);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DosFaultEnv, ArmsFromTheEnvironment) {
  for (int k = 1; k <= 5; ++k) {
    e2e::TempDir t;
    EXPECT_EQ(run_child(std::to_string(k).c_str(), t.path()), k) << k;
  }
  e2e::TempDir t;
  EXPECT_EQ(run_child(nullptr, t.path()), 0);
  EXPECT_EQ(run_child("0", t.path()), 0);
  EXPECT_EQ(run_child("junk", t.path()), 0);
  EXPECT_EQ(run_child("6", t.path()), 0);
}

}  // namespace
