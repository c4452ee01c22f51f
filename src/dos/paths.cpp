// Drives and paths, the directory-listing cache, the file search and the file operations.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2, renamex_np
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

#include "dos/dos.h"
#include "dos/fault.h"
#include "dos/internal.h"
#include "util/text.h"

namespace dos {
namespace detail {
namespace {

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

// trimname applied to one name: the base name before the first '.' cut to 8
// characters, then the whole cut to 13.
std::string short_form(std::string_view name) {
  std::string s(name);
  std::size_t dot = s.find('.');
  if (dot != std::string::npos && dot > 8) s.erase(8, dot - 8);
  if (s.size() > 13) s.resize(13);
  return s;
}

// The host directory of drive `letter` (upper case, not 'C'), or none when unmapped.
std::optional<std::string> drive_root(char letter) {
  char var[] = "DOS_DRIVE_X";
  var[10] = letter;
  const char* v = std::getenv(var);
  if (v == nullptr || *v == '\0') return std::nullopt;
  struct stat st;
  if (::stat(v, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return std::string(v);
}

bool get_cwd(std::string& out) {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(std::strlen(buf.c_str()));
      out = std::move(buf);
      return true;
    }
    if (errno != ERANGE) return false;
    buf.resize(buf.size() * 2);
  }
}

void append_comp(std::string& s, std::string_view comp) {
  if (s.empty() || s.back() != '/') s += '/';
  s.append(comp);
}

// Lexically normalises an absolute path: no empty or "." components, ".." applied.
std::string normalise_abs(std::string_view p) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    std::size_t j = i;
    while (j < p.size() && p[j] != '/') ++j;
    std::string_view c = p.substr(i, j - i);
    if (c.empty() || c == ".") {
    } else if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(c);
    }
    i = j;
  }
  std::string out = "/";
  for (auto c : parts) append_comp(out, c);
  return out;
}

// Makes a host path absolute and normalised.
bool absolute(std::string_view p, std::string& out) {
  if (!p.empty() && p[0] == '/') {
    out = normalise_abs(p);
    return true;
  }
  std::string cwd;
  if (!get_cwd(cwd)) return false;
  cwd += '/';
  cwd.append(p);
  out = normalise_abs(cwd);
  return true;
}

// ---- The directory-listing cache ------------------------------------------------------------

struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  long long sec = 0;
  long nsec = 0;
  bool operator==(const Stamp&) const = default;
};

void stamp_from(const struct stat& st, Stamp& s) {
  s.dev = st.st_dev;
  s.ino = st.st_ino;
#if defined(__APPLE__)
  s.sec = st.st_mtimespec.tv_sec;
  s.nsec = st.st_mtimespec.tv_nsec;
#else
  s.sec = st.st_mtim.tv_sec;
  s.nsec = st.st_mtim.tv_nsec;
#endif
}

bool stamp_of(const std::string& dir, Stamp& s) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return false;
  stamp_from(st, s);
  return true;
}

struct DirCache {
  std::vector<std::string> names;                      // byte order
  std::vector<unsigned char> types;                    // each name's d_type (0: unknown)
  std::unordered_map<std::string, std::string> lower;  // lower-case name -> first such name
  // lower-case short form -> (entries having it, the first of them); only names that
  // trimname actually shortens
  std::unordered_map<std::string, std::pair<int, std::string>> shorts;
  Stamp stamp;
  // The listing reflects the directory as of `stamp`: an unchanged stamp proves that nothing
  // was added since (false while the modification time is too close to the listing time).
  bool trusted = false;

  void index(const std::string& name) {
    lower.try_emplace(lowered(name), name);  // names arrive in byte order: first one wins
    std::string s = short_form(name);
    if (s.size() != name.size()) {
      auto& e = shorts[lowered(s)];
      if (e.first++ == 0) e.second = name;
    }
  }

  // The first name in byte order, other than `except`, whose key `key_of` gives is `key`.
  template <class KeyOf>
  const std::string* first_with(const std::string& key, std::string_view except,
                                KeyOf key_of) const {
    for (const std::string& n : names) {
      if (n != except && key_of(n) == key) return &n;
    }
    return nullptr;
  }

  void add(std::string_view name) {
    auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at != names.end() && *at == name) return;
    const std::string n(name);
    types.insert(types.begin() + (at - names.begin()), 0);
    names.insert(at, n);
    auto [l, fresh] = lower.try_emplace(lowered(n), n);
    if (!fresh && n < l->second) l->second = n;
    std::string s = short_form(n);
    if (s.size() != n.size()) {
      auto& e = shorts[lowered(s)];
      if (e.first++ == 0 || n < e.second) e.second = n;
    }
  }

  void remove(std::string_view name) {
    auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at == names.end() || *at != name) return;
    const std::string n(name);
    types.erase(types.begin() + (at - names.begin()));
    names.erase(at);
    const std::string key = lowered(n);
    auto l = lower.find(key);
    if (l != lower.end() && l->second == n) {
      const std::string* next =
          first_with(key, n, [](const std::string& other) { return lowered(other); });
      if (next != nullptr) {
        l->second = *next;
      } else {
        lower.erase(l);
      }
    }
    std::string s = short_form(n);
    if (s.size() != n.size()) {
      const std::string skey = lowered(s);
      auto e = shorts.find(skey);
      if (e != shorts.end() && --e->second.first == 0) {
        shorts.erase(e);
      } else if (e != shorts.end() && e->second.second == n) {
        const std::string* next = first_with(skey, n, [](const std::string& other) {
          const std::string o = short_form(other);
          return o.size() != other.size() ? lowered(o) : std::string();
        });
        if (next != nullptr) e->second.second = *next;
      }
    }
  }
};

std::unordered_map<std::string, std::unique_ptr<DirCache>>& cache() {
  static std::unordered_map<std::string, std::unique_ptr<DirCache>> c;
  return c;
}

bool list_dir(const std::string& dir, std::vector<std::string>& names,
              std::vector<unsigned char>& types) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  std::vector<std::pair<std::string, unsigned char>> entries;
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
#if defined(DT_REG)
    entries.emplace_back(n, static_cast<unsigned char>(e->d_type));
#else
    entries.emplace_back(n, 0);
#endif
  }
  int err = errno;
  ::closedir(d);
  if (err != 0) {
    errno = err;
    return false;
  }
  std::sort(entries.begin(), entries.end());
  names.reserve(entries.size());
  types.reserve(entries.size());
  for (auto& e : entries) {
    names.push_back(std::move(e.first));
    types.push_back(e.second);
  }
  return true;
}

long g_listings = 0;

DirCache* load(const std::string& dir) {
  Stamp stamp;
  bool have_stamp = stamp_of(dir, stamp);
  if (have_stamp) {
    // The same directory under another name (/bin and /usr/bin, say) whose trusted listing
    // has this stamp: that listing is this one's.
    for (const auto& [key, other] : cache()) {
      if (key != dir && other->trusted && other->stamp == stamp) {
        auto copy = std::make_unique<DirCache>(*other);
        DirCache* p = copy.get();
        cache()[dir] = std::move(copy);
        return p;
      }
    }
  }
  ++g_listings;
  auto c = std::make_unique<DirCache>();
  c->stamp = stamp;
  if (!list_dir(dir, c->names, c->types)) {
    cache().erase(dir);
    return nullptr;
  }
  c->lower.reserve(c->names.size());
  for (const auto& n : c->names) c->index(n);
  if (have_stamp) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Timestamps with nanoseconds come from a fine clock (a tick of a few ms); whole seconds
    // may be all the file system keeps.
    long long margin_ns = c->stamp.nsec != 0 ? 50'000'000LL : 2'000'000'000LL;
    long long age_ns = (static_cast<long long>(now.tv_sec) - c->stamp.sec) * 1'000'000'000LL +
                       (now.tv_nsec - c->stamp.nsec);
    c->trusted = age_ns > margin_ns;
  }
  DirCache* p = c.get();
  cache()[dir] = std::move(c);
  return p;
}

// The cached listing of `dir` (a cache key) when its stamp proves it current, else none.
const DirCache* current_listing(const std::string& dir) {
  auto it = cache().find(dir);
  if (it == cache().end() || !it->second->trusted) return nullptr;
  Stamp now;
  return stamp_of(dir, now) && now == it->second->stamp ? it->second.get() : nullptr;
}

// Finds `comp` in directory `dir`: exact spelling, else ignoring case (first in byte order),
// else (when `allow_short`) by short form when exactly one entry has it. A listing read earlier
// is used only while the directory's stamp proves it unchanged (`known`: the directory's stat,
// when the caller has it); one too close to the last change is read again.
std::optional<std::string> lookup(const std::string& dir, std::string_view comp, bool allow_short,
                                  bool& used_cache, const struct stat* known = nullptr) {
  DirCache* c = nullptr;
  bool fresh = false;
  auto it = cache().find(dir);
  if (it != cache().end()) {
    c = it->second.get();
    Stamp now;
    bool same = c->trusted && (known ? (stamp_from(*known, now), true) : stamp_of(dir, now)) &&
                now == c->stamp;
    if (!same) c = nullptr;
  }
  if (c == nullptr) {
    c = load(dir);
    if (c == nullptr) return std::nullopt;
    fresh = true;
  }
  std::optional<std::string> found;
  if (std::binary_search(c->names.begin(), c->names.end(), comp)) {
    found = std::string(comp);
  } else {
    std::string key = lowered(comp);
    auto l = c->lower.find(key);
    if (l != c->lower.end()) {
      found = l->second;
    } else if (allow_short) {
      auto s = c->shorts.find(key);
      if (s != c->shorts.end() && s->second.first == 1) found = s->second.second;
    }
  }
  if (found && !fresh) used_cache = true;
  return found;
}

// The absolute, normalised host directory a lexed path starts at.
bool abs_root(const Lexed& l, std::string& out) {
  if (l.relative) {
    std::string cwd;
    if (!get_cwd(cwd)) return false;
    for (int i = 0; i < l.up; ++i) cwd += "/..";
    out = normalise_abs(cwd);
    return true;
  }
  return absolute(l.root, out);
}

// The host directory formed by the first k components.
// `st`, when given, receives the directory's stat if this took one (else st_nlink is 0).
bool resolve_dir(const Lexed& l, const std::string& root, std::size_t k, std::string& out,
                 bool& used_cache, struct stat* st_out = nullptr) {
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

}  // namespace

bool lex(std::string_view p, Lexed& out) {
  out = Lexed{};
  std::size_t i = 0;
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    char letter = static_cast<char>(p[0] & ~0x20);
    i = 2;
    if (letter == 'C') {
      if (i < p.size() && is_sep(p[i])) {
        out.root = "/";
      } else {
        out.relative = true;
      }
    } else {
      auto root = drive_root(letter);
      if (!root) {
        errno = ENODEV;
        return false;
      }
      out.root = std::move(*root);
    }
  } else if (!p.empty() && is_sep(p[0])) {
    out.root = "/";
  } else {
    out.relative = true;
  }
  while (i < p.size()) {
    while (i < p.size() && is_sep(p[i])) ++i;
    std::size_t j = i;
    while (j < p.size() && !is_sep(p[j])) ++j;
    std::string_view c = p.substr(i, j - i);
    i = j;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!out.comps.empty()) {
        out.comps.pop_back();
      } else if (out.relative) {
        ++out.up;
      }
      continue;
    }
    out.comps.push_back(c);
  }
  return true;
}

std::string exact_path(const Lexed& l) {
  std::string s;
  if (l.relative) {
    for (int i = 0; i < l.up; ++i) s += i == 0 ? ".." : "/..";
    for (auto c : l.comps) {
      if (!s.empty()) s += '/';
      s.append(c);
    }
    if (s.empty()) s = ".";
    return s;
  }
  s = l.root;
  for (auto c : l.comps) append_comp(s, c);
  return s;
}

namespace {

// resolve, with the short form of the last component tried only when `allow_short` is set.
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

}  // namespace

bool resolve(const Lexed& l, bool for_create, Resolved& out) {
  return resolve_last(l, for_create, true, out);
}

long listings_read() {
  return g_listings;
}

void drop_cache() {
  cache().clear();
}

std::string parent_key(const std::string& host_path) {
  std::string abs;
  if (!absolute(host_path, abs)) return std::string();
  std::size_t slash = abs.rfind('/');
  if (slash == 0 || slash == std::string::npos) return "/";
  return abs.substr(0, slash);
}

std::string_view base_name(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? std::string_view(host_path)
                                    : std::string_view(host_path).substr(slash + 1);
}

Change begin_change(const std::string& host_path) {
  Change c;
  if (cache().empty()) return c;
  c.dir = parent_key(host_path);
  auto it = cache().find(c.dir);
  if (it == cache().end()) return c;
  Stamp now;
  c.current = it->second->trusted && stamp_of(c.dir, now) && now == it->second->stamp;
  return c;
}

void end_change(const Change& change, std::string_view added, std::string_view removed) {
  if (change.dir.empty()) return;
  auto it = cache().find(change.dir);
  if (it == cache().end()) return;
  DirCache& c = *it->second;
  // Only the listing that was the directory just before the change is the directory after it;
  // its stamp is now the one the change gave the directory.
  if (!change.current || !stamp_of(change.dir, c.stamp)) {
    cache().erase(it);
    return;
  }
  if (!removed.empty()) c.remove(removed);
  if (!added.empty()) c.add(added);
}

namespace {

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

// Whether an entry of a cached listing is a regular file, also through a link: its type from
// the listing, or the host's answer where the listing does not say (a link, an unknown type).
bool listed_regular(unsigned char type, const std::string& dir, const std::string& name) {
#if defined(DT_REG)
  if (type == DT_REG) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
#endif
  struct stat st;
  const std::string path = dir + "/" + name;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace
}  // namespace detail

// ---- Public services ------------------------------------------------------------------------

char current_drive() {
  return 'C';
}

std::string current_directory(char drive) {
  char letter = static_cast<char>(drive & ~0x20);
  if (letter != 'C') return std::string();  // other drives stand in their root (or are unmapped)
  std::string cwd;
  if (!detail::get_cwd(cwd)) return std::string();
  std::size_t i = 0;
  while (i < cwd.size() && cwd[i] == '/') ++i;
  std::string out = cwd.substr(i);
  util::to_backslashes(out);
  return out;
}

bool host_path(std::string_view dos_path, std::string& out, bool for_create) {
  return detail::with_host_path(
      dos_path, for_create,
      [](const std::string& p, bool create) {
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
  if (!dos_path.empty() && detail::lex(dos_path, lexed) && !kind_of(detail::exact_path(lexed)) &&
      errno == ENOENT) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      detail::Resolved r;
      if (!detail::resolve_last(lexed, false, false, r) || kind_of(r.path)) break;
      if (errno != ENOENT || !r.used_cache) break;
      detail::drop_cache();  // a cached listing was stale
    }
  }
  errno = saved;
  return kind;
}

int find_first(std::string_view pattern, FindState& state, FindData& out) {
  state = FindState{};
  // The pattern is the text behind the last separator (or behind "X:").
  std::size_t cut = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' || pattern[i] == '/') cut = i + 1;
  }
  if (cut == 0 && pattern.size() >= 2 && pattern[1] == ':') cut = 2;
  std::string_view dir_part = pattern.substr(0, cut);
  std::string_view pat = pattern.substr(cut);

  detail::Lexed lexed;
  if (!detail::lex(dir_part, lexed)) return -1;
  const std::string exact = detail::exact_path(lexed);
  // A listing of the directory that the cache holds and proves current serves the search.
  std::string key;
  if (!detail::cache().empty() && detail::absolute(exact, key)) {
    if (const detail::DirCache* c = detail::current_listing(key)) {
      for (std::size_t i = 0; i < c->names.size(); ++i) {
        const std::string& name = c->names[i];
        if (name[0] == '.' || !detail::wild_match(pat, name)) continue;
        if (detail::listed_regular(c->types[i], key, name)) state.names.push_back(name);
      }
      return find_next(state, out);
    }
  }
  DIR* d = ::opendir(exact.c_str());
  if (d == nullptr) {
    if (errno != ENOENT) return -1;
    std::string root, dir;
    bool used_cache = false;
    if (!detail::abs_root(lexed, root)) return -1;
    if (!detail::resolve_dir(lexed, root, lexed.comps.size(), dir, used_cache)) return -1;
    d = ::opendir(dir.c_str());
    if (d == nullptr && errno == ENOENT && used_cache) {
      detail::drop_cache();
      used_cache = false;
      if (!detail::resolve_dir(lexed, root, lexed.comps.size(), dir, used_cache)) return -1;
      d = ::opendir(dir.c_str());
    }
    if (d == nullptr) return -1;
  }
  int dfd = ::dirfd(d);
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (!detail::wild_match(pat, name)) continue;
    bool regular;
#if defined(DT_REG)
    if (e->d_type == DT_REG) {
      regular = true;
    } else if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
      regular = false;
    } else
#endif
    {
      struct stat st;
      regular = ::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) state.names.emplace_back(name);
    errno = 0;
  }
  int err = errno;
  ::closedir(d);
  if (err != 0) {
    state.names.clear();
    errno = err;
    return -1;
  }
  std::sort(state.names.begin(), state.names.end());
  return find_next(state, out);
}

int find_next(FindState& state, FindData& out) {
  if (state.next >= state.names.size()) return kNoMoreFiles;
  out.name = state.names[state.next++];
  out.attrib = kAttrArchive;
  return 0;
}

int remove(std::string_view path) {
  if (fault::hit()) return -1;
  bool ok = detail::with_host_path(
      path, false,
      [](const std::string& p, bool) {
        const detail::Change change = detail::begin_change(p);
        if (::unlink(p.c_str()) != 0) return false;
        detail::end_change(change, {}, detail::base_name(p));
        return true;
      },
      nullptr);
  return ok ? 0 : -1;
}

namespace {

// The host path of a name that a rename replaces: a symbolic link there, also one that leads
// nowhere, is the name itself and is never followed.
bool name_path(std::string_view dos_path, std::string& out, bool for_create) {
  return detail::with_host_path(
      dos_path, for_create,
      [](const std::string& p, bool create) {
        if (create) return true;
        struct stat st;
        return ::lstat(p.c_str(), &st) == 0;
      },
      &out);
}

}  // namespace

int rename(std::string_view from, std::string_view to) {
  if (fault::hit()) return -1;
  std::string hfrom, hto;
  if (!host_path(from, hfrom, false)) return -1;
  if (!name_path(to, hto, true)) return -1;
  const detail::Change from_dir = detail::begin_change(hfrom);
  const detail::Change to_dir = detail::begin_change(hto);
  if (::rename(hfrom.c_str(), hto.c_str()) != 0) return -1;
  if (from_dir.dir == to_dir.dir) {
    detail::end_change(from_dir, detail::base_name(hto), detail::base_name(hfrom));
  } else {
    detail::end_change(from_dir, {}, detail::base_name(hfrom));
    detail::end_change(to_dir, detail::base_name(hto), {});
  }
  return 0;
}

int link(std::string_view from, std::string_view to) {
  if (fault::hit()) return -1;
  std::string hfrom, hto;
  if (!host_path(from, hfrom, false)) return -1;
  if (!name_path(to, hto, true)) return -1;
  const detail::Change change = detail::begin_change(hto);
  if (::linkat(AT_FDCWD, hfrom.c_str(), AT_FDCWD, hto.c_str(), AT_SYMLINK_FOLLOW) != 0) return -1;
  detail::end_change(change, detail::base_name(hto), {});
  return 0;
}

int exchange(std::string_view a, std::string_view b) {
  if (fault::hit()) return -1;
  std::string ha, hb;
  if (!name_path(a, ha, false) || !name_path(b, hb, false)) return -1;
  const detail::Change a_dir = detail::begin_change(ha);
  const detail::Change b_dir = detail::begin_change(hb);
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (::renameat2(AT_FDCWD, ha.c_str(), AT_FDCWD, hb.c_str(), RENAME_EXCHANGE) != 0) return -1;
#elif defined(__APPLE__) && defined(RENAME_SWAP)
  if (::renamex_np(ha.c_str(), hb.c_str(), RENAME_SWAP) != 0) return -1;
#else
  errno = EINVAL;  // the host cannot swap two names in one step
  return -1;
#endif
  // Both names stay; only the stamps of their directories change.
  detail::end_change(a_dir, {}, {});
  if (b_dir.dir != a_dir.dir) detail::end_change(b_dir, {}, {});
  return 0;
}

bool exists(std::string_view path) {
  int saved = errno;
  bool ok = detail::with_host_path(
      path, false,
      [](const std::string& p, bool) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0;
      },
      nullptr);
  if (ok) errno = saved;
  return ok;
}

int sync_directory(std::string_view dir) {
  int fd = -1;
  bool ok = detail::with_host_path(
      dir, false,
      [&fd](const std::string& p, bool) {
        fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC
#ifdef O_DIRECTORY
                                   | O_DIRECTORY
#endif
        );
        return fd >= 0;
      },
      nullptr);
  if (!ok) return -1;
  int rc = ::fsync(fd);
  int saved = errno;
  ::close(fd);
  if (rc != 0) {
    errno = saved;
    return -1;
  }
  return 0;
}

}  // namespace dos
