// The DOS file search: the matches of a pattern in one directory, from the listing cache when
// it holds the directory current, else from the directory itself; and the reading of the
// matches' files ahead (read_ahead, find_open).

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>

#include "dos/dos.h"
#include "dos/fault.h"
#include "dos/internal.h"
#include "dos/read_ahead.h"

namespace dos {
namespace {

using detail::lower;

// '*' any run, '?' one character, ASCII case ignored.
bool wild_match(std::string_view pat, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pat.size() && (pat[p] == '?' || lower(pat[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

// Whether an entry of a listing is a regular file, also through a link: its type `d_type` from
// the listing, or, where the listing does not say (a link, an unknown type), the host's answer
// from `stat_entry(st)` (0, or -1 as stat).
template <class Stat>
bool is_regular_entry(unsigned char d_type, Stat stat_entry) {
#if defined(DT_REG)
  if (d_type == DT_REG) return true;
  if (d_type != DT_LNK && d_type != DT_UNKNOWN) return false;
#endif
  struct stat st;
  return stat_entry(st) == 0 && S_ISREG(st.st_mode);
}

// The pattern's directory part (the text up to its last separator, or "X:") and the name part.
void split_pattern(std::string_view pattern, std::string_view& dir, std::string_view& name) {
  std::size_t cut = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' || pattern[i] == '/') cut = i + 1;
  }
  if (cut == 0 && pattern.size() >= 2 && pattern[1] == ':') cut = 2;
  dir = pattern.substr(0, cut);
  name = pattern.substr(cut);
}

// The matches of `pat` in a listing of the directory `key` that the cache holds and proves
// current. False when it holds none.
bool matches_in_listing(const std::string& exact, std::string_view pat,
                        std::vector<std::string>& names) {
  std::string key;
  detail::Entries listing;
  if (detail::cache_empty() || !detail::absolute(exact, key) ||
      !detail::current_entries(key, listing)) {
    return false;
  }
  for (std::size_t i = 0; i < listing.names->size(); ++i) {
    const std::string& name = (*listing.names)[i];
    if (name[0] == '.' || !wild_match(pat, name)) continue;
    const auto stat_entry = [&](struct stat& st) {
      return ::stat((key + "/" + name).c_str(), &st);
    };
    if (is_regular_entry((*listing.types)[i], stat_entry)) names.push_back(name);
  }
  return true;
}

// Opens the directory of the search: as spelled, else resolved (once more after dropping the
// cache when a cached match turned out stale). Null with errno set when it cannot be opened.
DIR* open_search_dir(const detail::Lexed& lexed, const std::string& exact) {
  DIR* d = ::opendir(exact.c_str());
  if (d != nullptr || errno != ENOENT) return d;
  std::string root, dir;
  bool used_cache = false;
  if (!detail::abs_root(lexed, root)) return nullptr;
  if (!detail::resolve_dir(lexed, root, lexed.comps.size(), dir, used_cache)) return nullptr;
  d = ::opendir(dir.c_str());
  if (d == nullptr && errno == ENOENT && used_cache) {
    detail::drop_cache();
    used_cache = false;
    if (!detail::resolve_dir(lexed, root, lexed.comps.size(), dir, used_cache)) return nullptr;
    d = ::opendir(dir.c_str());
  }
  return d;
}

// The matches of `pat` among the entries of `d` (which it closes), in byte order. False with
// errno set when the directory could not be read.
bool read_matches(DIR* d, std::string_view pat, std::vector<std::string>& names) {
  const int dfd = ::dirfd(d);
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (!wild_match(pat, name)) continue;
    const auto stat_entry = [&](struct stat& st) { return ::fstatat(dfd, e->d_name, &st, 0); };
    if (is_regular_entry(e->d_type, stat_entry)) names.emplace_back(name);
    errno = 0;
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) {
    names.clear();
    errno = err;
    return false;
  }
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

int find_first(std::string_view pattern, FindState& state, FindData& out) {
  state = FindState{};
  std::string_view dir_part, pat;
  split_pattern(pattern, dir_part, pat);
  state.folder = std::string(dir_part);
  detail::Lexed lexed;
  if (!detail::lex(dir_part, lexed)) return -1;
  const std::string exact = detail::exact_path(lexed);
  if (!matches_in_listing(exact, pat, state.names)) {
    DIR* d = open_search_dir(lexed, exact);
    if (d == nullptr || !read_matches(d, pat, state.names)) return -1;
  }
  return find_next(state, out);
}

int find_next(FindState& state, FindData& out) {
  if (state.next >= state.names.size()) return kNoMoreFiles;
  out.name = state.names[state.next++];
  out.attrib = kAttrArchive;
  return 0;
}

void read_ahead(FindState& state, Preparer preparer) {
  if (state.ahead || state.next == 0 || state.next >= state.names.size() || fault::armed()) {
    return;
  }
  try {
    std::vector<std::string> paths;
    paths.reserve(state.names.size() - state.next + 1);
    for (std::size_t i = state.next - 1; i < state.names.size(); ++i) {
      paths.push_back(spelled_host_path(state.folder + state.names[i]));
    }
    state.ahead =
        std::make_shared<detail::ReadAhead>(std::move(paths), 64, 256 * 1024, std::move(preparer));
  } catch (const std::bad_alloc&) {
    return;  // no memory for it: the caller opens every file itself
  }
  state.ahead_from = state.next - 1;
  state.ahead_taken = 0;
}

File* find_open(FindState& state, std::string_view mode, std::unique_ptr<Prepared>* prepared) {
  if (prepared != nullptr) prepared->reset();
  if (state.next == 0) {
    errno = ENOENT;
    return nullptr;
  }
  const std::size_t found = state.next - 1;
  detail::ReadAhead::Item item;
  if (state.ahead && found >= state.ahead_from) {
    const std::size_t want = found - state.ahead_from;
    for (; state.ahead_taken < want; ++state.ahead_taken) state.ahead->take_item();  // passed over
    if (state.ahead_taken == want) {
      item = state.ahead->take_item();
      ++state.ahead_taken;
    }
  }
  if (!item.bytes) return fopen(state.folder + state.names[found], mode);
  File* f = detail::memopen_counted(std::move(*item.bytes), mode);
  if (f != nullptr && prepared != nullptr) *prepared = std::move(item.prepared);
  return f;
}

}  // namespace dos
