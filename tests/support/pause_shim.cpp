// Loaded into kolvane with LD_PRELOAD by the tests that must catch a run at a known step. When
// the program opens a file whose base name is KV_PAUSE_OPEN, the open waits: it creates the file
// KV_PAUSE_MARK (the test then knows the run got there) and sleeps until the file KV_PAUSE_GO
// exists, then opens as asked. A signal that ends the run meanwhile finds it waiting, as it
// would find it in a read that blocks.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

void pause_at(const char* path) {
  const char* name = std::getenv("KV_PAUSE_OPEN");
  if (name == nullptr || path == nullptr || std::strcmp(base_name(path), name) != 0) return;
  const int saved = errno;
  const char* mark = std::getenv("KV_PAUSE_MARK");
  const char* go = std::getenv("KV_PAUSE_GO");
  if (mark != nullptr) {
    const int fd = static_cast<int>(
        ::syscall(SYS_openat, AT_FDCWD, mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (fd >= 0) ::close(fd);
  }
  struct stat st;
  while (go == nullptr || ::stat(go, &st) != 0) {
    const struct timespec step { 0, 1000000 };
    ::nanosleep(&step, nullptr);
  }
  errno = saved;
}

// Waits when `path` is the one named, then opens it with the mode that follows `flags` (when
// they create a file).
int open_paused(int dir, const char* path, int flags, va_list args) {
  const mode_t mode =
      (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
  pause_at(path);
  return static_cast<int>(::syscall(SYS_openat, dir, path, flags, mode));
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = open_paused(AT_FDCWD, path, flags, args);
  va_end(args);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = open_paused(AT_FDCWD, path, flags, args);
  va_end(args);
  return fd;
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = open_paused(dir, path, flags, args);
  va_end(args);
  return fd;
}

extern "C" int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = open_paused(dir, path, flags, args);
  va_end(args);
  return fd;
}
