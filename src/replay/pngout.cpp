#include "replay/pngout.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace tavrek {

namespace {

// libpng reports a fatal error through this callback and then jumps back to the setjmp of the
// write; the message is kept for the caller.
void on_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

struct Output {
  std::FILE* file;
  int write_errno = 0;  // of the first failed write
};

void on_write(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Output*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, size, out->file) != size) {
    out->write_errno = errno != 0 ? errno : EIO;
    png_error(png, std::strerror(out->write_errno));
  }
}

void on_flush(png_structp) {}

// The canvas columns (or rows) that the `size` columns of the picture show.
std::vector<int> nearest(int size, int canvas_size) {
  std::vector<int> source(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) {
    source[i] = static_cast<int>((2 * static_cast<std::int64_t>(i) + 1) * canvas_size /
                                 (2 * static_cast<std::int64_t>(size)));
  }
  return source;
}

// The libpng part of write_png, apart from every object with a destructor: a longjmp out of
// libpng lands in here and skips no destructor. Returns false after a libpng error.
bool encode(const Canvas& canvas, Output& out, int width, int height,
            const std::vector<int>& columns, const std::vector<int>& rows, Pixel* scaled,
            std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
  if (png == nullptr) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    if (error.empty()) error = "out of memory";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, on_write, on_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Each row filtered by its left neighbours alone: flat and shaded areas compress at least as
  // well as with libpng's choice among all five filters for each row, at well under half the
  // work of trying them all.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  // A pixel in memory holds four bytes; libpng drops the unused one.
  if constexpr (std::endian::native == std::endian::little) {
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  } else {
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
    png_set_bgr(png);
  }
  const bool same_width = width == canvas.width();
  for (int y = 0; y < height; ++y) {
    const Pixel* source = canvas.row(rows[y]);
    if (!same_width) {
      for (int x = 0; x < width; ++x) scaled[x] = source[columns[x]];
      source = scaled;
    }
    png_write_row(png, reinterpret_cast<png_const_bytep>(source));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The temporary file being written, for the signal handlers.
std::atomic<const char*> pending{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_signal(int sig) {
  if (const char* path = pending.load()) ::unlink(path);
  ::_exit(128 + sig);
}

// Holds the signals back on this thread while a temporary file is made or renamed and `pending`
// changes with it; one that comes meanwhile is handled at the end.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

std::string errno_text(int e) {
  return std::strerror(e != 0 ? e : EIO);
}

// The file that writing to `target` changes: the end of its chain of links when there is one.
std::string resolve(const std::string& target) {
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(target.c_str(), nullptr), std::free);
  return real ? std::string(real.get()) : target;
}

// A file of a name that no other file has, beside `target`; removed when the object goes
// unless it was renamed into place.
class TempFile {
 public:
  // Creates the file (mode 0666 less the umask, or the mode and owner of `old`); on failure
  // file() is null and `error` says why.
  TempFile(const std::string& target, const std::optional<struct stat>& old, std::string& error) {
    SignalBlock block;
    int fd = -1;
    unsigned long seed = static_cast<unsigned long>(::getpid());
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      timespec now{};
      ::clock_gettime(CLOCK_REALTIME, &now);
      seed = seed * 6364136223846793005ul + static_cast<unsigned long>(now.tv_nsec) + 1;
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, ".tmp%06lx", (seed >> 20) & 0xffffff);
      path_ = target + suffix;
      fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      error = errno_text(errno);
      return;
    }
    created_ = true;
    pending.store(path_.c_str());
    if (old) {
      // The replacement keeps the old file's permissions (and owner, where that may be given).
      (void)::fchown(fd, old->st_uid, old->st_gid);
      (void)::fchmod(fd, old->st_mode & 07777);
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
      error = errno_text(errno);
      ::close(fd);
    }
  }
  ~TempFile() {
    if (committed_ || !created_) return;
    SignalBlock block;
    if (file_ != nullptr) std::fclose(file_);
    ::unlink(path_.c_str());
    pending.store(nullptr);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::FILE* file() const { return file_; }

  // Flushes the file to the disk, closes it and renames it to `target`, so that the name never
  // holds a picture that a crash could leave cut; false with the reason in `error`.
  bool commit(const std::string& target, std::string& error) {
    std::FILE* f = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0) {
      error = errno_text(errno);
      std::fclose(f);
      return false;
    }
    if (std::fclose(f) != 0) {
      error = errno_text(errno);
      return false;
    }
    SignalBlock block;
    if (std::rename(path_.c_str(), target.c_str()) != 0) {
      error = errno_text(errno);
      return false;
    }
    pending.store(nullptr);
    committed_ = true;
    return true;
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  bool created_ = false;
  bool committed_ = false;
};

// A device, a FIFO or anything else that is not a regular file: opened and written as it is.
bool write_in_place(const Canvas& canvas, const std::string& target, int width, int height,
                    std::string& error) {
  std::FILE* f = std::fopen(target.c_str(), "wb");
  if (f == nullptr) {
    error = errno_text(errno);
    return false;
  }
  bool written = write_png(canvas, f, width, height, error);
  errno = 0;
  if (std::fclose(f) != 0 && written) {
    error = errno_text(errno);
    written = false;
  }
  return written;
}

}  // namespace

bool write_png(const Canvas& canvas, std::FILE* file, int width, int height, std::string& error) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  error.clear();
  const std::vector<int> columns = nearest(width, canvas.width());
  const std::vector<int> rows = nearest(height, canvas.height());
  std::vector<Pixel> scaled(width == canvas.width() ? 0 : static_cast<std::size_t>(width));
  Output out{file};
  if (!encode(canvas, out, width, height, columns, rows, scaled.data(), error)) return false;
  errno = 0;
  if (std::fflush(file) != 0) {
    error = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

void install_signal_cleanup() {
  for (int sig : kSignals) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(sig, &action, nullptr);
  }
}

bool write_picture(const Canvas& canvas, const std::string& target, int width, int height,
                   std::string& error) {
  if (target == "-") return write_png(canvas, stdout, width, height, error);
  const std::string path = resolve(target);
  std::optional<struct stat> old;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return write_in_place(canvas, path, width, height, error);
    old = st;
  }
  TempFile temp(path, old, error);
  if (temp.file() == nullptr) return false;
  return write_png(canvas, temp.file(), width, height, error) && temp.commit(path, error);
}

}  // namespace tavrek
