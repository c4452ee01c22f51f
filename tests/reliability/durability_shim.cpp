// Loaded into kolvane with LD_PRELOAD by durability_test. Appends a line to the file that
// KV_SHIM_LOG names for every fsync ("fsync <name>", the base name of the file, or of the
// directory followed by "/") and every rename (rename, renameat: "rename <from> <to>", base
// names; "exchange <a> <b>" for a swap), and makes fsync fail with EIO for a regular file when
// KV_SHIM_FAIL is "file", for a directory when it is "dir".
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string base_name(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void log_line(const std::string& line) {
  const char* log = std::getenv("KV_SHIM_LOG");
  if (log == nullptr) return;
  const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) < 0) {
    // Nothing to do: the test finds the line missing.
  }
  ::close(fd);
}

std::string name_of(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n < 0 ? std::string("?") : base_name(std::string(target, static_cast<std::size_t>(n)));
}

}  // namespace

extern "C" int fsync(int fd) {
  const int saved = errno;
  struct stat st;
  const bool is_dir = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  log_line("fsync " + name_of(fd) + (is_dir ? "/" : ""));
  const char* fail = std::getenv("KV_SHIM_FAIL");
  if (fail != nullptr && std::strcmp(fail, is_dir ? "dir" : "file") == 0) {
    errno = EIO;
    return -1;
  }
  errno = saved;
  using fsync_fn = int (*)(int);
  static const auto real = reinterpret_cast<fsync_fn>(::dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  log_line("rename " + base_name(from) + " " + base_name(to));
  using rename_fn = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<rename_fn>(::dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  log_line("rename " + base_name(from) + " " + base_name(to));
  using renameat_fn = int (*)(int, const char*, int, const char*);
  static const auto real = reinterpret_cast<renameat_fn>(::dlsym(RTLD_NEXT, "renameat"));
  return real(from_dir, from, to_dir, to);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) {
  log_line(std::string((flags & RENAME_EXCHANGE) != 0 ? "exchange " : "rename ") + base_name(from) +
           " " + base_name(to));
  using renameat2_fn = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto real = reinterpret_cast<renameat2_fn>(::dlsym(RTLD_NEXT, "renameat2"));
  return real(from_dir, from, to_dir, to, flags);
}
