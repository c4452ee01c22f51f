// The resolution of a DOS path against the directory listings: every component found ignoring
// ASCII case, the last one also by its short form; and the services built on it that only ask
// what a path names.

#include <sys/stat.h>

#include <cerrno>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {
namespace detail {

// Tries the first `k` components under `root` as they are spelled, so a path typed in the right
// case needs one stat and no listing. Failing that, it resolves the first `k` - 1 the same way and
// looks component `k` up in that directory. With `k` = 3 and only the third in the wrong case, the
// call for 2 succeeds at once and one lookup follows. `out` is written only on success.
bool resolve_dir(const Lexed& l, const std::string& root, std::size_t k, std::string& out,
                 bool& used_cache, struct stat* st_out) {
  // A link count of 0 means no stat was made: it stays so when the name came from a lookup, and
  // callers then pass lookup() a null.
  if (st_out) st_out->st_nlink = 0;
  std::string exact = root;
  for (std::size_t i = 0; i < k; ++i) append_comp(exact, l.comps[i]);
  struct stat st;
  if (::stat(exact.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return false;
    }
    if (st_out) *st_out = st;
    out = std::move(exact);
    return true;
  }
  if (k == 0) return false;
  // Only a missing name can be a matter of case; a refusal such as EACCES goes back to the caller
  // with its errno.
  if (errno != ENOENT && errno != ENOTDIR) return false;
  std::string parent;
  struct stat pst;
  if (!resolve_dir(l, root, k - 1, parent, used_cache, &pst)) return false;
  auto m = lookup(parent, l.comps[k - 1], false, used_cache, pst.st_nlink != 0 ? &pst : nullptr);
  if (!m) {
    errno = ENOENT;
    return false;
  }
  out = std::move(parent);
  append_comp(out, *m);
  return true;
}

// The directories before the last component must exist even when creating; only the last may be
// missing, and it then keeps the caller's spelling with `is_new` set. A bare root leaves `dir` and
// `name` unset.
bool resolve_last(const Lexed& l, bool for_create, bool allow_short, Resolved& out) {
  std::string root;
  if (!abs_root(l, root)) return false;
  std::size_t n = l.comps.size();
  if (n == 0) {
    out.path = root;
    return true;
  }
  struct stat st;
  if (!resolve_dir(l, root, n - 1, out.dir, out.used_cache, &st)) return false;
  std::string_view last = l.comps[n - 1];
  auto m = lookup(out.dir, last, allow_short, out.used_cache, st.st_nlink != 0 ? &st : nullptr);
  if (m) {
    out.name = std::move(*m);
  } else if (for_create) {
    out.name = std::string(last);
    out.is_new = true;
  } else {
    errno = ENOENT;
    return false;
  }
  out.path = out.dir;
  append_comp(out.path, out.name);
  return true;
}

bool resolve(const Lexed& l, bool for_create, Resolved& out) {
  return resolve_last(l, for_create, true, out);
}

}  // namespace detail

bool host_path(std::string_view dos_path, std::string& out, bool for_create) {
  return detail::with_host_path(
      dos_path, for_create,
      [](const std::string& p, bool create) {
        // A file about to be created need not exist, so its path is accepted without a stat.
        if (create) return true;
        struct stat st;
        return ::stat(p.c_str(), &st) == 0;
      },
      &out);
}

EntryKind entry_kind(std::string_view dos_path) {
  const int saved = errno;
  EntryKind kind = EntryKind::none;
  const auto kind_of = [&kind](const std::string& p) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return false;
    kind = S_ISREG(st.st_mode)   ? EntryKind::regular
           : S_ISDIR(st.st_mode) ? EntryKind::directory
                                 : EntryKind::other;
    return true;
  };
  detail::Lexed lexed;
  // Only ENOENT on the exact spelling leads to the search below; an empty or unlexable path, or
  // another error, leaves `none`.
  if (!dos_path.empty() && detail::lex(dos_path, lexed) && !kind_of(detail::exact_path(lexed)) &&
      errno == ENOENT) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      detail::Resolved r;
      if (!detail::resolve_last(lexed, false, false, r) || kind_of(r.path)) break;
      // A second attempt makes sense only if a cached listing gave a name that is no longer there.
      if (errno != ENOENT || !r.used_cache) break;
      detail::drop_cache();  // a cached listing was stale
    }
  }
  errno = saved;
  return kind;
}

}  // namespace dos
