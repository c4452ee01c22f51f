#include "kolvane/search.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kolvane/commit.h"
#include "kolvane/convert.h"
#include "kolvane/library.h"
#include "kolvane/read_ahead.h"
#include "kolvane/refresh.h"
#include "kolvane/search_path.h"
#include "slo/slo.h"
#include "util/memory.h"

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Closes a shader file when its reading is done, also when the run ends inside it.
struct ShaderFile {
  dos::File* stream = nullptr;
  explicit ShaderFile(dos::File* opened) : stream(opened) {}
  ~ShaderFile() {
    if (stream != nullptr) dos::fclose(stream);
  }
  ShaderFile(const ShaderFile&) = delete;
  ShaderFile& operator=(const ShaderFile&) = delete;
};

// How the files a search finds are read ahead (KV_READ_AHEAD): "0" not at all, "1" on one
// thread that only reads them, a larger number (at most 16) on that many threads that also
// parse them; unset or anything else, as shader_read_ahead::threads_for finds best for the
// processors. Every way gives the same results, which a test compares.
int read_ahead_setting() {
  static const int setting = [] {
    const char* v = std::getenv("KV_READ_AHEAD");
    const std::string_view text = v != nullptr ? v : "";
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && n <= 16 ? n
                                                                                             : -1;
  }();
  return setting;
}

// Acts on what read_slo made of a found file or library member: `base` names it in the messages
// (the file's lower-case base name, or library.member), `met` is the name that --prune takes as
// met when it gives no shader.
void take_result(run_state& rs, read_result result, const std::string& base, std::string_view met,
                 dos::File* catalog) {
  switch (result) {
    case read_result::entry: {
      const std::string_view shader = rs.catalog.current_shader_name();
      progress(rs, "\tAdded `%.*s' from %s.slo\n", static_cast<int>(shader.size()), shader.data(),
               base.c_str());
      ++rs.tally.added;
      keep_found_entry(rs, catalog);
      break;
    }
    case read_result::no_shader:
      std::printf("***\t%s.slo: Bad shader file.\n\n", base.c_str());
      note_found(rs, met);
      not_done(rs);
      break;
    case read_result::rejected:
      not_done(rs);
      break;
    case read_result::duplicate:
    case read_result::refreshed:
      break;
  }
}

// Catalogues the shader of one found file, read from that very file (`opened`, null when it
// could not be opened), whatever the case of its name; the messages name it in lower case
// (`name`), with `source` as its place. `ahead` holds its shader when it was read ahead, and
// `reading` takes back what the reading leaves.
void read_found(run_state& rs, dos::File* opened, const std::string& name,
                const std::string& source, dos::File* catalog, std::vector<slo_defptr> ahead = {},
                const shader_read_ahead* reading = nullptr) {
  const std::string base = name.substr(0, name.rfind('.'));
  const ShaderFile file(opened);
  slo_defptr def = ahead.size() == 1 ? std::move(ahead[0]) : nullptr;
  const read_result result = file.stream != nullptr
                                 ? read_slo(rs, base, source, file.stream, std::move(def))
                                 : read_result::no_shader;
  take_result(rs, result, base, base, catalog);
  if (reading != nullptr) reading->recycle();
}

// A directory or library that the search could not read: counted as not done, and a prune
// removes nothing.
void unsearched(run_state& rs) {
  not_done(rs);
  rs.search_incomplete = true;
}

// Catalogues every member of a found library (`opened`, null when it could not be opened; `name`
// in lower case), in its directory's order, each as library.member read from the library itself,
// its place `folder` (the directory as shown) followed by library.member.slo. A library whose
// directory cannot be read gives nothing. `ahead` holds the members read ahead, by directory
// place, and `reading` takes back what each member's reading leaves.
void read_library(run_state& rs, dos::File* opened, const std::string& name,
                  const std::string& folder, dos::File* catalog, std::vector<slo_defptr> ahead = {},
                  const shader_read_ahead* reading = nullptr) {
  const std::string library = name.substr(0, name.size() - 4);
  const ShaderFile file(opened);
  const library_directory dir = read_library_directory(file.stream);
  if (!dir.damage.empty()) {
    std::printf("***\t%s: Bad shader library (%s).\n\n", name.c_str(), dir.damage.c_str());
    unsearched(rs);
    return;
  }
  if (ahead.size() != dir.members.size()) ahead.clear();
  for (std::size_t i = 0; i < dir.members.size(); ++i) {
    const ShaderLibMember& member = dir.members[i];
    const std::string base = library + "." + member.name;
    slo_defptr def = ahead.empty() ? nullptr : std::move(ahead[i]);
    const read_result result =
        seek_member(file.stream, member)
            ? read_slo(rs, base, folder + "\\" + base + ".slo", file.stream, std::move(def))
            : read_result::no_shader;
    take_result(rs, result, base, member.name, catalog);
    if (reading != nullptr) reading->recycle();
  }
}

// A directory argument that names a regular file ending in ".slo" (as a shell pattern such as
// shaders/*.slo gives them) is catalogued as that one file, as if the search of its directory
// had found it. False for any other argument.
bool search_file(run_state& rs, const std::string& arg, dos::File* catalog) {
  const bool library = rs.libraries && is_library_name(arg);
  if (arg.size() < 4 ||
      (!library && !is_slo_extension(std::string_view(arg).substr(arg.size() - 4))) ||
      dos::entry_kind(arg) != dos::EntryKind::regular) {
    return false;
  }
  std::string host;
  if (!dos::host_path(arg, host)) return false;
  const std::string name = lower(host.substr(host.rfind('/') + 1));
  const std::size_t sep = arg.find_last_of("\\/");
  std::string dir = ".";
  if (sep != std::string::npos) {
    dir = arg.substr(0, sep);
  } else if (arg[1] == ':') {
    dir = arg.substr(0, 2);
  }
  if (library) {
    read_library(rs, dos::fopen(arg, "rb"), name, dir, catalog);
  } else {
    read_found(rs, dos::fopen(arg, "rb"), name, dir + "\\" + name, catalog);
  }
  return true;
}

// The texts one directory's search works with: the directory as its messages show it, in search
// path form (expanded), and the folder that a found file's name is read behind.
struct search_texts {
  std::string shown;
  std::string search_path;
  std::string folder;
};

// The texts of a directory argument, with the search's first progress line; none (counted as not
// done) for a bad path.
std::optional<search_texts> prepare_search(run_state& rs, std::string dir) {
  std::optional<std::string> path_form = search_path_buffer(dir);
  std::string shown = dir;
  std::optional<std::string> work = std::move(dir);
  set_legal_dir(work, true);
  if (work) set_legal_dir(path_form, false);
  if (!work || !path_form) {
    unsearched(rs);
    return std::nullopt;
  }
  std::string& search_path = *path_form;
  if (search_path == ".") {
    progress(rs, "\nSearching through current directory:\n");
  } else {
    progress(rs, "\nSearching through `%s':\n", shown.c_str());
  }
  expand_dir(search_path);
  std::string& folder = *work;
  if (folder.size() == 3 && folder[1] == ':' && folder[2] == '\\') folder.resize(2);
  return search_texts{std::move(shown), std::move(search_path), std::move(folder)};
}

}  // namespace

void search_dir(run_state& rs, std::string dir, dos::File* catalog) {
  if (search_file(rs, dir, catalog)) return;
  std::optional<search_texts> texts = prepare_search(rs, std::move(dir));
  if (!texts) return;
  const std::string& shown = texts->shown;
  std::string& search_path = texts->search_path;
  const std::string& folder = texts->folder;  // what a found file's name is read behind
  // With --libraries one search finds both kinds; the names of other kinds are passed over.
  const std::string pattern = folder + (rs.libraries ? "*.SL?" : "*.SLO");

  dos::FindState search;
  dos::FindData found;
  const int first = dos::find_first(pattern, search, found);
  if (first == dos::kNoMoreFiles) {
    std::printf("***\tNo shader files found.\n");
    return;
  }
  if (first != 0) {
    system_error_report(shown);
    unsearched(rs);
    return;
  }
  expand_dir(search_path);
  if (Slo_SetPath(search_path.c_str()) < 0) {
    system_error_report("*** error opening path " + shown);
    unsearched(rs);
    return;
  }
  // The files are read ahead, and their shaders parsed, on other threads while the ones before
  // are catalogued.
  std::optional<shader_read_ahead> ahead;
  if (const int setting = read_ahead_setting(); setting != 0) {
    const unsigned threads = setting < 0 ? shader_read_ahead::threads_for(dos::processors())
                                         : static_cast<unsigned>(setting);
    if (threads >= 2) {
      try {
        ahead.emplace(threads);
      } catch (const std::bad_alloc&) {
        ahead.reset();  // no memory for the threads' states: they only read
      }
    }
    dos::read_ahead(search, ahead ? ahead->preparer() : dos::Preparer{});
  }
  std::unique_ptr<dos::Prepared> prepared;
  bool taken = false;  // a file of the kinds searched for was found
  for (;;) {
    if ((found.attrib & dos::kAttrDirectory) == 0) {
      const std::string name = lower(found.name);
      const std::string_view kind = std::string_view(name).substr(name.size() - 4);
      if (kind == ".slo") {
        dos::File* opened = dos::find_open(search, "rb", &prepared);
        read_found(rs, opened, name, shown + "\\" + name, catalog,
                   shader_read_ahead::taken(std::move(prepared)), ahead ? &*ahead : nullptr);
        taken = true;
      } else if (kind == ".slb") {
        dos::File* opened = dos::find_open(search, "rb", &prepared);
        read_library(rs, opened, name, shown, catalog,
                     shader_read_ahead::taken(std::move(prepared)), ahead ? &*ahead : nullptr);
        taken = true;
      }
    }
    const int next = dos::find_next(search, found);
    if (next == dos::kNoMoreFiles) {
      if (!taken) std::printf("***\tNo shader files found.\n");
      return;
    }
    if (next != 0) {
      fatal_system_error(shown);
    }
  }
}

void make_catalog(run_state& rs, dos::File* catalog) {
  if (rs.search_list.empty() && rs.rep_list.empty() && rs.add_list.empty() && rs.del_list.empty()) {
    search_dir(rs, util::copy_with_room(".", 10), catalog);
    write_refreshed_catalog(rs, catalog);
    commit_catalog(rs, true);
  } else if (!rs.search_list.empty()) {
    while (!rs.search_list.empty()) {
      std::string dir = std::move(rs.search_list.front());
      rs.search_list.pop_front();
      search_dir(rs, std::move(dir), catalog);
    }
    write_refreshed_catalog(rs, catalog);
    commit_catalog(rs, true);
  } else {
    commit_catalog(rs, false);
  }
}
