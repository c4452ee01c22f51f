// The DOS services kolvane relies on, provided on a POSIX host.
//
// Everything above this layer sees DOS behaviour only: DOS paths (drive letters, backslashes,
// names found ignoring case and by their short 8.3 form), the DOS file search (with its files
// read ahead on a thread when the caller asks), delete, rename, the existence test, buffered
// streams with text and untranslated modes and a process-wide default mode, the console-interrupt
// hook, and what the end of the program does to streams. No other module of kolvane calls the
// host's file API directly.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// ---- End of the program -------------------------------------------------------------------

// What the C library's exit does to open streams: flushes and closes every stream still open.
// Returns `status` so that main can end with `return dos::finish(status);`.
int finish(int status);

// ---- Drives and paths ---------------------------------------------------------------------

// The current drive as an upper-case letter: always 'C' (the host's root).
char current_drive();

// The current directory of `drive` (either case) as DOS gives it: no drive, no leading
// backslash, backslashes as separators, empty in the root, and empty when the drive is not
// mapped.
std::string current_directory(char drive);

// Turns a DOS path into a host path, finding every existing component ignoring ASCII case and
// the last one also by its short form. When `for_create` is set, a last component that matches
// nothing keeps the spelling it was given. Returns false (errno set: ENODEV for an unmapped
// drive, ENOENT for a missing directory) when no host path can be formed.
bool host_path(std::string_view dos_path, std::string& out, bool for_create = false);

// The host path that fopen tries first for a DOS path: its components as spelled, without
// looking at the disk. Empty when no host path can be formed.
std::string spelled_host_path(std::string_view dos_path);

// What a DOS path names when every component is taken by its own name: as spelled, or
// differing only in ASCII case (the first in byte order); never by a short form. Links are
// followed. errno is left as it was.
enum class EntryKind { none, regular, directory, other };
EntryKind entry_kind(std::string_view dos_path);

// ---- File search --------------------------------------------------------------------------

inline constexpr int kNoMoreFiles = 18;  // DOS error: no (more) matching files
inline constexpr unsigned char kAttrDirectory = 0x10;
inline constexpr unsigned char kAttrArchive = 0x20;

struct FindData {
  std::string name;          // as stored on the host
  unsigned char attrib = 0;  // DOS attribute byte (never a directory here)
};

class File;  // a buffered stream (see Streams below)
namespace detail {
class ReadAhead;
}

// What the reading threads of a search make of a file's bytes besides reading them (the parse
// of a shader, say), handed to the caller with the bytes.
class Prepared {
 public:
  virtual ~Prepared() = default;
};

// Work for the reading threads: `prepare` runs on reading thread `worker` (0 to threads - 1)
// with a file's host path and bytes, and gives none when it made nothing. It runs beside the
// caller, so it may use nothing the caller's thread uses (streams of the registry, the fault
// seam, the states in use); what it throws is dropped.
struct Preparer {
  unsigned threads = 1;
  std::function<std::unique_ptr<Prepared>(unsigned worker, const std::string& path,
                                          const std::string& bytes)>
      prepare;
};

// State of one file search: the matches, in byte order of their host names, and the reading
// of their files ahead once read_ahead switched it on. Only the functions below use it.
class FindState {
 public:
  FindState() = default;
  FindState(FindState&&) = default;
  FindState& operator=(FindState&&) = default;

 private:
  friend int find_first(std::string_view pattern, FindState& state, FindData& out);
  friend int find_next(FindState& state, FindData& out);
  friend void read_ahead(FindState& state, Preparer preparer);
  friend File* find_open(FindState& state, std::string_view mode,
                         std::unique_ptr<Prepared>* prepared);

  std::vector<std::string> names;
  std::size_t next = 0;
  std::string folder;                        // the pattern's text before its last component
  std::shared_ptr<detail::ReadAhead> ahead;  // the files of names[ahead_from] on
  std::size_t ahead_from = 0;
  std::size_t ahead_taken = 0;  // files taken from `ahead`
};

// Find first: `pattern` is a DOS path whose last component may hold '*' and '?'. Only regular
// files (also through a link) whose names do not begin with '.' match, ignoring ASCII case.
// Returns 0 with the first match in `out`, kNoMoreFiles when the directory holds no match, or
// -1 with errno set when the directory does not exist or cannot be read.
int find_first(std::string_view pattern, FindState& state, FindData& out);

// Find next: 0 with the next match, or kNoMoreFiles when there is none.
int find_next(FindState& state, FindData& out);

// Starts reading the files of the search's matches, from the one found last on, ahead on a
// thread while the caller works on the ones before (nothing when no match is left after it, or
// while the fault seam is armed). What the caller sees of each file through find_open is the
// same either way. With a preparer, `threads` threads read, and each prepares what it read.
void read_ahead(FindState& state, Preparer preparer = {});

// Opens the file that find_first or find_next gave last, as fopen(folder + name, mode) would
// (folder: the pattern up to its last component): from the bytes read ahead when they were
// read whole, as a read-only memory stream whose opening and closing still count as the file
// operations they stand for; else by fopen. `prepared`, when given, receives what the preparer
// made of those bytes (none when the file was not read ahead).
File* find_open(FindState& state, std::string_view mode,
                std::unique_ptr<Prepared>* prepared = nullptr);

// ---- File operations ----------------------------------------------------------------------

// Deletes a file. 0, or -1 with errno set.
int remove(std::string_view path);

// Renames `from` to `to`, replacing `to` in one step if it exists. 0, or -1 with errno set.
int rename(std::string_view from, std::string_view to);

// Makes `to` a second name of the file `from` leads to (links followed), on the same file
// system. 0, or -1 with errno set: EEXIST when any entry named `to` exists (a link there is
// never followed), EXDEV across file systems, EPERM or ENOTSUP where the host refuses links.
int link(std::string_view from, std::string_view to);

// True when both names lead to one file (links followed).
bool same_file(std::string_view a, std::string_view b);

// Swaps two existing names in one step: each then names the other's file. 0, or -1 with errno
// set (ENOENT when either is missing, EINVAL where the host's file system cannot swap).
int exchange(std::string_view a, std::string_view b);

// Get file attributes used as an existence test: true when a file or a directory exists.
bool exists(std::string_view path);

// Flushes a directory's entries to disk (after a rename into it). 0, or -1 with errno set.
int sync_directory(std::string_view dir);

// ---- Streams ------------------------------------------------------------------------------

enum class Mode { text, binary };

// The mode taken by a mode string with neither 't' nor 'b'. Starts as text.
void set_default_mode(Mode mode);
Mode default_mode();

// A buffered stream (class File, declared above): opened by fopen, memopen or find_open,
// released by fclose.

inline constexpr int kEOF = -1;

// Opens a stream like the C library's fopen: "r", "w" or "a", optionally "+", optionally 't'
// (text) or 'b' (untranslated); without either the default mode applies. "w" with 'x' creates
// the file exclusively: it fails with EEXIST when any entry of that name exists, a symbolic link
// included (which is never followed). Returns nullptr with errno set on failure. Text mode writes
// LF as CR LF; reading, it joins CR LF into LF, passes a lone CR through and ends the file at a
// Ctrl-Z byte.
File* fopen(std::string_view dos_path, std::string_view mode);

// A read-only stream over bytes in memory, with the given mode letters ("r", "rt", "rb").
File* memopen(std::string data, std::string_view mode);

// A memory stream of one thread, for work beside the caller's (a Preparer): it reads as the
// stream of memopen(data, mode) reads, but stands in no registry, counts nothing, is never
// passed to fclose and is released with the object. An invalid mode gives no stream.
class LocalStream {
 public:
  LocalStream(std::string data, std::string_view mode);
  ~LocalStream();
  LocalStream(const LocalStream&) = delete;
  LocalStream& operator=(const LocalStream&) = delete;
  File* get() const { return file_.get(); }

 private:
  std::unique_ptr<File> file_;
};

// Flushes and closes; 0, or kEOF when the flush or the close failed, or an earlier write of the
// stream failed and clearerr was not called since (errno set). The stream is released either way.
int fclose(File* f);

int fgetc(File* f);                         // a byte, or kEOF at the end or on error
char* fgets(char* buf, int size, File* f);  // as the C library's fgets
std::size_t fread(void* buf, std::size_t n, File* f);

// The bytes of an untranslated read stream that are buffered and not yet read, for a reader
// that takes its lines in place (empty for a text stream and one with pending writes); no
// byte is read from the host for it. consume(f, n) then reads n of them as fread would; asking
// for more than the window holds ends the program with a message on standard error (abort).
std::string_view read_window(const File* f);
void consume(File* f, std::size_t n);

// Writes; a write that comes up short (disk full, file size limit) is reported: fputc and
// fputs answer kEOF, fwrite answers fewer bytes, and the stream's error flag is set.
int fputc(int c, File* f);
int fputs(std::string_view s, File* f);
std::size_t fwrite(const void* buf, std::size_t n, File* f);
int fprintf(File* f, const char* format, ...) __attribute__((format(printf, 2, 3)));

int fflush(File* f);                          // 0, or kEOF with errno set
int fseek(File* f, long offset, int whence);  // SEEK_SET, SEEK_CUR, SEEK_END; 0 or -1
long ftell(File* f);                          // offset in the file (bytes on disk), or -1
void rewind(File* f);
bool feof(File* f);
bool ferror(File* f);
void clearerr(File* f);

// Flushes the stream and the file's data to disk (fsync). 0, or kEOF with errno set.
int fsync(File* f);

// Makes every later write call go to the host at once, as one write of the host, so that an
// interrupted run never leaves part of one call's bytes in the file.
void set_write_through(File* f, bool on);

// Asks the host to start writing the stream's data to the disk as it goes, every few MiB
// written, for a file that is flushed to the disk at the end (fsync), which then finds most of
// the data there already. What the file holds is the same either way.
void set_write_behind(File* f, bool on);

// What a copy through text streams would do to the bytes that the untranslated reads (fread)
// of a stream gave since watch_text_copy: `changes` when they hold a line feed without a CR
// before it or a Ctrl-Z byte (the copy would write CR LF, or end at the Ctrl-Z); `bytes` counts
// them. A file whose every byte was read and `changes` is not set copies to itself.
struct TextCopyCheck {
  long long bytes = 0;
  bool changes = false;
};
void watch_text_copy(File* f);
TextCopyCheck text_copy_check(const File* f);

// Cuts the file back to `size` bytes (after a flush). 0, or -1 with errno set.
int truncate(File* f, long size);

// Changes the translation of the stream's later reads and writes (pending bytes are flushed in
// the old mode first). 0, or kEOF with errno set.
int set_mode(File* f, Mode mode);

// Gives the stream's file the permission bits of the host file `model` and, where the process
// may, its group. 0, or -1 with errno set (the group is not set when that is refused).
int copy_permissions(File* f, const std::string& model);

// The host path the stream was opened under (empty for memory streams).
const std::string& stream_host_path(const File* f);

// ---- Files as the host keeps them ----------------------------------------------------------

enum class FileKind { missing, regular, directory, other };

// What a name is on the host: the kind of what it leads to (links followed; `other` for a FIFO,
// a device or a socket), whether the name itself is a symbolic link, and the host paths of the
// name and of the file it leads to (for a link, resolved hop by hop even when it leads nowhere;
// otherwise the name's own).
struct FileInfo {
  FileKind kind = FileKind::missing;
  bool is_link = false;
  std::string host_path;
  std::string target;
};
FileInfo file_info(std::string_view dos_path);

// The host directory that holds `host_path` ("." for a bare name).
std::string host_directory(const std::string& host_path);

// An exclusive lock on a host directory (flock of its descriptor), held while the object lives
// or until the process ends. Other processes that take the lock of the same directory wait.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Takes the lock of `host_dir`; when another process holds it, calls `on_wait` once and
  // sleeps until it is free. False (errno set) when the directory cannot be opened or locked.
  bool lock(const std::string& host_dir, void (*on_wait)(void*), void* context);
  void unlock();

 private:
  int fd_ = -1;
};

// ---- Process ------------------------------------------------------------------------------

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is not open, so that no file the
// program opens later takes the place of standard input, output or error.
void open_standard_descriptors();

// A write to a pipe whose reader has gone fails (EPIPE) instead of ending the process.
void ignore_broken_pipes();

// A write past the file size limit (ulimit -f) fails (EFBIG), as on a full disk, instead of
// ending the process (SIGXFSZ).
void ignore_file_size_limit();

// The processors this process may run on (its affinity mask); at least 1.
unsigned processors();

// ---- Cancelling ---------------------------------------------------------------------------

// Installs `handler` to run on Ctrl-C (SIGINT) and on SIGTERM and SIGHUP, the other ways a run
// is cancelled. The handler runs in signal context: it may use only async-signal-safe work
// (write, unlink, _exit). A blocking read of standard input, or a wait for a lock, is
// interrupted and the handler runs at once.
void set_cancel_handler(void (*handler)());

// The signal whose handler runs now (SIGINT, SIGTERM or SIGHUP); 0 outside the handler. Safe to
// call from the handler.
int cancelling_signal();

// While held, the cancelling signals wait; when it ends, one that came meanwhile is handled.
class CancelHold {
 public:
  CancelHold();
  ~CancelHold();
  CancelHold(const CancelHold&) = delete;
  CancelHold& operator=(const CancelHold&) = delete;

 private:
  alignas(8) unsigned char saved_[128];  // the signal mask before (a sigset_t)
};

// Async-signal-safe helpers for such a handler.
void signal_safe_write(int fd, const char* text);
void signal_safe_unlink(const char* host_path);
[[noreturn]] void signal_safe_exit(int status);

}  // namespace dos
