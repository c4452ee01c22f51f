// Internals of the DOS platform layer shared between its source files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos::detail {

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

// Runs `op(host_path, create)` on the exact path first; only when that fails with ENOENT is the
// path resolved against directory listings and `op` run again (once more, after dropping the
// cache, when a cached match turned out stale). `create` is true when the last component is new
// (for_create only). On success `used` holds the host path and `created` whether it was new.
template <class Op>
bool with_host_path(std::string_view dos_path, bool for_create, Op&& op, std::string* used,
                    bool* created = nullptr);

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
