// The cache of directory listings that the resolution of names ignoring case and the file
// search read: one listing a host directory, with each name's lower-case and short forms, kept
// while the directory's stamp proves it current and updated in place by the program's own
// changes (begin_change, end_change).

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <unordered_map>

#include "dos/internal.h"

namespace dos {
namespace detail {
namespace {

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

// True when trimname shortens `name`.
bool shortened(std::string_view name) {
  const std::size_t dot = name.find('.');
  return (dot != std::string_view::npos && dot > 8) || name.size() > 13;
}

// True when `name` is `key` (in lower case) ignoring case.
bool same_lowered(std::string_view name, std::string_view key) {
  if (name.size() != key.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (lower(name[i]) != key[i]) return false;
  }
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
  // `lower` and `shorts` are made on the first lookup past kLookupScans: a run looks up only a
  // few names that are not spelt exactly (its own files), and a walk of the names costs a
  // small part of what indexing every name of a large directory costs.
  bool indexed = false;
  int scans = 0;

  void make_index() {
    lower.reserve(names.size());
    for (const auto& n : names) index(n);
    indexed = true;
  }

  // Puts `n` in the index, where it is the first in byte order of its key.
  void index(const std::string& n) {
    auto [l, fresh] = lower.try_emplace(lowered(n), n);
    if (!fresh && n < l->second) l->second = n;
    std::string s = short_form(n);
    if (s.size() != n.size()) {
      auto& e = shorts[lowered(s)];
      if (e.first++ == 0 || n < e.second) e.second = n;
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
    if (indexed) index(n);
  }

  void remove(std::string_view name) {
    auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at == names.end() || *at != name) return;
    const std::string n(name);
    types.erase(types.begin() + (at - names.begin()));
    names.erase(at);
    if (!indexed) return;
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

// Whether the listing `c` of `dir` is the directory as it stands: trusted, and the directory's
// stamp (from `known`, its stat, when the caller has it) unchanged.
bool is_current(const DirCache& c, const std::string& dir, const struct stat* known = nullptr) {
  if (!c.trusted) return false;
  Stamp now;
  if (known != nullptr) {
    stamp_from(*known, now);
  } else if (!stamp_of(dir, now)) {
    return false;
  }
  return now == c.stamp;
}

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
  return it != cache().end() && is_current(*it->second, dir) ? it->second.get() : nullptr;
}

// The name `comp` finds among the listing's: exact spelling, else the first in byte order that
// is the same ignoring case, else (when `allow_short`) the one name whose short form it is.
// The first kLookupScans lookups of a listing walk its names; later ones use its index.
std::optional<std::string> find_in(DirCache& c, std::string_view comp, bool allow_short) {
  if (!c.indexed && c.scans < kLookupScans) {
    ++c.scans;
    return find_in_names(c.names, comp, allow_short);
  }
  if (!c.indexed) c.make_index();
  if (std::binary_search(c.names.begin(), c.names.end(), comp)) return std::string(comp);
  std::string key = lowered(comp);
  auto l = c.lower.find(key);
  if (l != c.lower.end()) return l->second;
  if (allow_short) {
    auto s = c.shorts.find(key);
    if (s != c.shorts.end() && s->second.first == 1) return s->second.second;
  }
  return std::nullopt;
}

}  // namespace

// Finds `comp` in directory `dir`: exact spelling, else ignoring case (first in byte order),
// else (when `allow_short`) by short form when exactly one entry has it. A listing read earlier
// is used only while the directory's stamp proves it unchanged (`known`: the directory's stat,
// when the caller has it); one too close to the last change is read again.
std::optional<std::string> lookup(const std::string& dir, std::string_view comp, bool allow_short,
                                  bool& used_cache, const struct stat* known) {
  DirCache* c = nullptr;
  bool fresh = false;
  auto it = cache().find(dir);
  if (it != cache().end() && is_current(*it->second, dir, known)) c = it->second.get();
  if (c == nullptr) {
    c = load(dir);
    if (c == nullptr) return std::nullopt;
    fresh = true;
  }
  std::optional<std::string> found = find_in(*c, comp, allow_short);
  if (found && !fresh) used_cache = true;
  return found;
}

std::optional<std::string> find_in_names(const std::vector<std::string>& names,
                                         std::string_view comp, bool allow_short) {
  if (std::binary_search(names.begin(), names.end(), comp)) return std::string(comp);
  const std::string key = lowered(comp);
  for (const std::string& n : names) {
    if (same_lowered(n, key)) return n;
  }
  if (!allow_short) return std::nullopt;
  const std::string* only = nullptr;
  for (const std::string& n : names) {
    if (!shortened(n) || !same_lowered(short_form(n), key)) continue;
    if (only != nullptr) return std::nullopt;
    only = &n;
  }
  return only != nullptr ? std::optional<std::string>(*only) : std::nullopt;
}

std::optional<std::string> find_in_index(const std::vector<std::string>& names,
                                         std::string_view comp, bool allow_short) {
  DirCache c;
  c.names = names;
  c.make_index();
  return find_in(c, comp, allow_short);
}

bool current_entries(const std::string& dir, Entries& out) {
  const DirCache* c = current_listing(dir);
  if (c == nullptr) return false;
  out.names = &c->names;
  out.types = &c->types;
  return true;
}

bool cache_empty() {
  return cache().empty();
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
  c.current = it != cache().end() && is_current(*it->second, c.dir);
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

}  // namespace detail
}  // namespace dos
