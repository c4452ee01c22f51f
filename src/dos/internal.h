// Internals of the DOS platform layer shared between its source files: the lexing of DOS paths
// into host paths (lexing.cpp), the cache of directory listings (listing.cpp), the resolution
// of a path against the listings ignoring case and by short forms (resolve.cpp), the memory
// stream that stands for a file read ahead (stream_open.cpp), and the running of a host call on
// the path as spelled first (with_host_path).
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {
class File;
}

namespace dos::detail {

// ---- Lexing (lexing.cpp) ---------------------------------------------------------------------

inline bool is_sep(char c) {
  return c == '\\' || c == '/';
}

inline char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The host's current directory. False with errno set when it cannot be had.
bool get_cwd(std::string& out);

// Appends a component to a host path, with a '/' between them.
void append_comp(std::string& s, std::string_view comp);

// Makes a host path absolute and lexically normalised (no empty or "." components, ".."
// applied). False with errno set when the current directory cannot be had.
bool absolute(std::string_view p, std::string& out);

// A DOS path taken apart without touching the disk: where it starts and its components, with
// empty components and "." dropped and ".." applied (a relative path keeps its leading ".."s).
struct Lexed {
  std::string root;  // host directory the path starts at; empty when relative to the cwd
  bool relative = false;
  int up = 0;  // leading ".." of a relative path
  std::vector<std::string_view> comps;
};

// False with errno set (ENODEV: unmapped drive) when no host path can be formed.
bool lex(std::string_view dos_path, Lexed& out);

// The host path formed from the components as spelled (the fast path: no disk access).
std::string exact_path(const Lexed& lexed);

// The absolute, normalised host directory a lexed path starts at.
bool abs_root(const Lexed& lexed, std::string& out);

// ---- Resolution (resolve.cpp) -----------------------------------------------------------------

// What a resolution found.
struct Resolved {
  std::string path;         // host path (absolute)
  std::string dir;          // host directory of the last component (cache key), may be empty
  std::string name;         // last component as found (or as given when new)
  bool is_new = false;      // for_create and the last component matched nothing
  bool used_cache = false;  // a match came from a cached listing that was not re-read
};

// The slow path: finds every component ignoring case (the last one also by its short form).
bool resolve(const Lexed& lexed, bool for_create, Resolved& out);

// resolve, with the short form of the last component tried only when `allow_short` is set.
bool resolve_last(const Lexed& lexed, bool for_create, bool allow_short, Resolved& out);

// The host directory formed by the first k components of `lexed` behind `root` (its
// abs_root). `st_out`, when given, receives the directory's stat if this took one (else its
// st_nlink is 0). `used_cache` is set when a match came from a listing that was not re-read.
bool resolve_dir(const Lexed& lexed, const std::string& root, std::size_t k, std::string& out,
                 bool& used_cache, struct stat* st_out = nullptr);

// Runs `op(host_path, create)` on the exact path first; only when that fails with ENOENT is the
// path resolved against directory listings and `op` run again (once more, after dropping the
// cache, when a cached match turned out stale). `create` is true when the last component is new
// (for_create only). On success `used` holds the host path and `created` whether it was new.
template <class Op>
bool with_host_path(std::string_view dos_path, bool for_create, Op&& op, std::string* used,
                    bool* created = nullptr);

// ---- Streams (stream_open.cpp) ------------------------------------------------------------------

// True when the open descriptor `fd` is a regular file, its stat then in `st`; else false with
// errno set (EISDIR for a directory, ENXIO for a FIFO, a device or a socket).
bool fstat_regular(int fd, struct stat& st);

// A read-only memory stream over the bytes of a file read ahead whole, that stands for the file:
// its opening and its closing count as the file operations of the fault seam that opening and
// closing the file would be. Null with errno set when the seam fails the opening.
File* memopen_counted(std::string data, std::string_view mode);

// The stream over the descriptor `fd` (opened for `mode`; `host_path` is the name it shows),
// with the checks of fopen: reading, anything but a regular file is refused (EISDIR for a
// directory, ENXIO otherwise) and the descriptor closed. A reading descriptor is opened without
// blocking and with no other status flag (O_APPEND, O_DIRECT...): it blocks again once it is
// known to be a regular file.
File* stream_over(int fd, std::string_view mode, std::string host_path);

// ---- The listing cache (listing.cpp) -----------------------------------------------------------

// Finds `comp` in the host directory `dir` (a cache key): exact spelling, else ignoring case
// (the first in byte order), else (when `allow_short`) by short form when exactly one entry has
// it. A listing read earlier is used only while the directory's stamp proves it unchanged
// (`known`: the directory's stat, when the caller has it); `used_cache` is then set.
std::optional<std::string> lookup(const std::string& dir, std::string_view comp, bool allow_short,
                                  bool& used_cache, const struct stat* known = nullptr);

// How a listing's names are found by lookup: its first kLookupScans lookups walk the names
// (find_in_names); later ones use an index of the names ignoring case and by short form made
// once (find_in_index makes one for `names` alone). Both give the same name for every `comp`.
inline constexpr int kLookupScans = 16;
std::optional<std::string> find_in_names(const std::vector<std::string>& names,
                                         std::string_view comp, bool allow_short);
std::optional<std::string> find_in_index(const std::vector<std::string>& names,
                                         std::string_view comp, bool allow_short);

// The entries of the cached listing of `dir` (a cache key), in byte order with each one's
// d_type (0: unknown), when the cache holds one that its stamp proves current; else false.
// The vectors stay valid until the cache next changes.
struct Entries {
  const std::vector<std::string>* names = nullptr;
  const std::vector<unsigned char>* types = nullptr;
};
bool current_entries(const std::string& dir, Entries& out);

// True when the cache holds no listing (the search then lists the directory itself).
bool cache_empty();

// The program's own changes to a directory, which its cached listing takes in instead of being
// dropped: begin_change before the change notes whether the listing of the directory that holds
// `host_path` is current (trusted, and the directory's stamp unchanged); end_change after a
// change that succeeded puts in the names it added and removed there and the directory's new
// stamp, or drops a listing that was not current.
struct Change {
  std::string dir;  // cache key; empty when nothing is cached
  bool current = false;
};
Change begin_change(const std::string& host_path);
void end_change(const Change& change, std::string_view added, std::string_view removed);
std::string_view base_name(const std::string& host_path);
void drop_cache();

// How many directory listings the cache has read so far (for tests).
long listings_read();

// The cache key (absolute, normalised) of the directory that holds `host_path`.
std::string parent_key(const std::string& host_path);

}  // namespace dos::detail

#include <cerrno>

namespace dos::detail {

template <class Op>
bool with_host_path(std::string_view dos_path, bool for_create, Op&& op, std::string* used,
                    bool* created) {
  if (dos_path.empty()) {
    errno = ENOENT;
    return false;
  }
  Lexed lexed;
  if (!lex(dos_path, lexed)) return false;
  std::string exact = exact_path(lexed);
  if (op(exact, false)) {
    if (used) *used = std::move(exact);
    if (created) *created = false;
    return true;
  }
  if (errno != ENOENT) return false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    Resolved r;
    if (!resolve(lexed, for_create, r)) return false;
    if (op(r.path, r.is_new)) {
      if (created) *created = r.is_new;
      if (used) *used = std::move(r.path);
      return true;
    }
    if (errno != ENOENT || !r.used_cache) return false;
    drop_cache();  // a cached listing was stale: read the directories again
  }
  return false;
}

}  // namespace dos::detail
