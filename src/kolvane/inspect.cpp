#include "kolvane/inspect.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "catalog/model.h"
#include "catalog/parser.h"
#include "catalog/writer.h"
#include "dos/dos.h"
#include "kolvane/cmdline.h"
#include "kolvane/convert.h"
#include "kolvane/library.h"
#include "kolvane/runstate.h"
#include "kolvane/search_path.h"
#include "slo/slo.h"
#include "util/text.h"

namespace {

using json = nlohmann::ordered_json;

const char* shader_type_word(int code) {
  switch (code) {
    case catalog::kShaderLight:
      return "light";
    case catalog::kShaderDisplacement:
      return "displacement";
    case catalog::kShaderSurface:
      return "surface";
    case catalog::kShaderVolume:
      return "volume";
    default:
      return "reserved";
  }
}

const char* parameter_type_word(int code) {
  switch (code) {
    case catalog::kParamScalar:
      return "float";
    case catalog::kParamColor:
      return "color";
    case catalog::kParamPoint:
      return "point";
    case catalog::kParamString:
      return "string";
    default:
      return "reserved";
  }
}

// ---- Output ---------------------------------------------------------------------------------

// An entry for people: its type and name, then a line for each parameter with its type, name
// and default text in quotes (which no catalog text holds), the columns aligned.
void print_entry(const catalog::catalog_shader& shader) {
  std::printf("%s %s\n", shader_type_word(shader.type), shader.name.c_str());
  int type_width = 0;
  int name_width = 0;
  for (const catalog::catalog_param& p : shader.parameters) {
    type_width = std::max(type_width, static_cast<int>(std::strlen(parameter_type_word(p.type))));
    name_width = std::max(name_width, static_cast<int>(p.name.size()));
  }
  for (const catalog::catalog_param& p : shader.parameters) {
    std::printf("    %-*s  %-*s  \"%s\"\n", type_width, parameter_type_word(p.type), name_width,
                p.name.c_str(), p.default_text.c_str());
  }
}

json entry_json(const catalog::catalog_shader& shader, json object = json::object()) {
  object["type"] = shader.type;
  object["type_name"] = shader_type_word(shader.type);
  object["name"] = shader.name;
  json parameters = json::array();
  for (const catalog::catalog_param& p : shader.parameters) {
    parameters.push_back({{"type", p.type},
                          {"type_name", parameter_type_word(p.type)},
                          {"name", p.name},
                          {"default", p.default_text}});
  }
  object["parameters"] = std::move(parameters);
  return object;
}

// A JSON array written to standard output one element at a time, so that its size does not
// grow with the number of elements: the same text as the whole array dumped with an indent of
// 2, pure ASCII (other characters as \u escapes, a byte that is not part of a valid UTF-8
// sequence as U+FFFD), and a line end.
class JsonArrayOut {
 public:
  JsonArrayOut() : serializer_(nlohmann::detail::output_adapter<char>(text_), ' ', kReplace) {}

  void add(const json& element) {
    text_ = count_++ == 0 ? "[\n  " : ",\n  ";
    serializer_.dump(element, true, true, 2, 2);  // pretty, ASCII, indent 2, one level in
    std::fwrite(text_.data(), 1, text_.size(), stdout);
  }

  void finish() { std::fputs(count_ == 0 ? "[]\n" : "\n]\n", stdout); }

 private:
  static constexpr json::error_handler_t kReplace = json::error_handler_t::replace;
  std::string text_;
  nlohmann::detail::serializer<json> serializer_;
  long count_ = 0;
};

// ---- Reading a catalog ----------------------------------------------------------------------

using position = catalog::text_position;

// The catalog's warnings, kept for the entry being read.
class KeptWarnings : public catalog::Reporter {
 public:
  void warning(std::string_view text) override { texts.emplace_back(text); }
  std::vector<std::string> texts;
};

// One step of reading a catalog: an entry, or a warning about one that was passed over.
struct catalog_event {
  position at;       // the entry's "(", or for a warning the type digit it is about
  position name_at;  // the first character of the entry's name
  std::optional<catalog::catalog_shader> entry;
  std::string warning;  // as the catalog library words it
};

struct catalog_reading {
  std::vector<catalog_event> events;
  std::optional<std::pair<position, std::string>> error;  // what stopped the reader
  long unread_line = 0;                                   // text behind the catalog's end
  // When set, each event goes here instead of into `events`; a second reading of the stream,
  // when set, follows a reading that met no error.
  std::function<void(catalog_event&&)> visit;
  std::function<void(dos::File*)> read_again;
};

// Reads the catalog from `in` to its end or its first error, each event to `reading`.
void read_events(dos::File* in, catalog_reading& reading) {
  KeptWarnings warnings;
  catalog::Catalog catalog(&warnings);
  catalog::Parser parser;
  parser.set_input(in);
  for (;;) {
    catalog::Result<catalog::entry_read> read = parser.read_catalog_entry(catalog);
    auto hand_over = [&reading](catalog_event&& event) {
      if (reading.visit) {
        reading.visit(std::move(event));
      } else {
        reading.events.push_back(std::move(event));
      }
    };
    for (std::string& text : warnings.texts) {
      hand_over({parser.type_position(), {}, std::nullopt, std::move(text)});
    }
    warnings.texts.clear();
    if (!read.ok()) {
      const catalog::Status& status = read.status();
      reading.error.emplace(
          position{parser.line(), parser.column()},
          status.is_corrupt() ? std::string(status.message()) : status.ToString());
      break;
    }
    if (*read == catalog::entry_read::end) {
      reading.unread_line = parser.catalog_unread_line();
      if (reading.unread_line == 0) reading.unread_line = dos::text_behind_ctrl_z(in);
      break;
    }
    if (parser.entry_status() != 0) {
      parser.set_entry_status(0);
      catalog.discard_current_shader();
      continue;
    }
    hand_over({parser.entry_position(), parser.name_position(), *catalog.current_shader(), ""});
    catalog.discard_current_shader();
  }
  parser.set_input(nullptr);
}

// Reads the catalog at `path` as an update reads it, to its end or its first error. False
// (errno set) when it does not open.
bool read_catalog(const std::string& path, catalog_reading& reading) {
  dos::File* in = dos::fopen(path, "rt");
  if (in == nullptr) return false;
  read_events(in, reading);
  if (reading.read_again && !reading.error) {
    dos::rewind(in);
    reading.read_again(in);
  }
  dos::fclose(in);
  return true;
}

// A warning of the catalog library as one plain line: without its "***" and tab, and its line
// end.
std::string plain(std::string_view text) {
  while (!text.empty() && (text.front() == '*' || text.front() == '\t' || text.front() == ' ')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::string line(text);
  for (std::size_t at; (at = line.find("\n\t")) != std::string::npos;) line.replace(at, 2, 1, ' ');
  return line;
}

// "<catalog>:<line>:<column>: <text>", the form of every problem of a catalog.
std::string problem(const std::string& path, position at, std::string_view text) {
  return path + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
         std::string(text) + "\n";
}

std::string unread_problem(const std::string& path, long line) {
  return path + ":" + std::to_string(line) +
         ": text from this line on is not part of the catalog\n";
}

// The catalog in the DOS form that messages show, also for a directory typed with slashes.
std::string catalog_path(const std::string& dest_dir) {
  return util::with_backslashes(dest_dir + "\\shaders.txt");
}

void report_not_opened(const std::string& path) {
  const int saved = errno;
  std::fflush(stdout);
  // ENXIO: a FIFO, a device or a socket, which the platform layer does not read.
  std::fprintf(stderr, "kolvane: %s: %s\n", path.c_str(),
               saved == ENXIO ? "not a regular file" : std::strerror(saved));
}

void print_error(const std::string& text) {
  std::fflush(stdout);
  std::fputs(text.c_str(), stderr);
}

// After the entries listed: the line where text behind the catalog's end begins, and status 2;
// 0 when there is none.
int unread_text_status(const std::string& path, long unread_line) {
  if (unread_line == 0) return 0;
  print_error(unread_problem(path, unread_line));
  return 2;
}

// ---- The modes ------------------------------------------------------------------------------

// Lists the entries of a catalog that the first reading found whole, reading the same stream a
// second time and writing each entry as it comes: nothing of the catalog is kept. False when
// the second reading meets an error (the file was changed in place in between).
bool list_entries(const inspect_request& request, const std::string& path, dos::File* in) {
  catalog_reading again;
  JsonArrayOut json_out;
  bool first = true;
  again.visit = [&](catalog_event&& event) {
    if (!event.entry) return;
    if (request.json) {
      json_out.add(entry_json(*event.entry));
    } else {
      if (!first) std::putchar('\n');
      print_entry(*event.entry);
    }
    first = false;
  };
  read_events(in, again);
  if (again.error) {
    print_error(problem(path, again.error->first, again.error->second));
    return false;
  }
  if (request.json) json_out.finish();
  return true;
}

int list(const inspect_request& request) {
  const std::string path = catalog_path(request.dest_dir);
  catalog_reading reading;
  // The first reading reports the warnings and keeps nothing; a catalog that stops at an error
  // lists nothing (a part of it would pass for all of it).
  reading.visit = [&](catalog_event&& event) {
    if (!event.entry) print_error(problem(path, event.at, plain(event.warning)));
  };
  bool listed = true;
  reading.read_again = [&](dos::File* in) { listed = list_entries(request, path, in); };
  if (!read_catalog(path, reading)) {
    report_not_opened(path);
    return 1;
  }
  if (reading.error) {
    print_error(problem(path, reading.error->first, reading.error->second));
    return 1;
  }
  if (!listed) return 1;
  return unread_text_status(path, reading.unread_line);
}

// Every problem in reading order: the reader's warnings and its error, the text behind the end,
// and what an update of the catalog refuses beside them (a name whose first character has no
// place in the bucket, a second entry of one name).
int check(const inspect_request& request) {
  const std::string path = catalog_path(request.dest_dir);
  catalog_reading reading;
  if (!read_catalog(path, reading)) {
    report_not_opened(path);
    return 1;
  }
  std::string problems;
  long count = 0;
  long entries = 0;
  auto note = [&](const std::string& text) {
    problems += text;
    ++count;
  };
  std::unordered_map<std::string, long> first_line;
  for (const catalog_event& event : reading.events) {
    if (!event.entry) {
      note(problem(path, event.at, plain(event.warning)));
      continue;
    }
    ++entries;
    const std::string& name = event.entry->name;
    if (const catalog::Result<int> slot = catalog::bucket_slot(name[0]); !slot.ok()) {
      note(problem(path, event.name_at, slot.status().message()));
    } else if (const auto [first, fresh] = first_line.try_emplace(name, event.at.line); !fresh) {
      note(problem(path, event.at,
                   "Duplicate shader `" + name + "' (ignored), first on line " +
                       std::to_string(first->second)));
    }
  }
  if (reading.error) note(problem(path, reading.error->first, reading.error->second));
  if (reading.unread_line != 0) note(unread_problem(path, reading.unread_line));
  std::fputs(problems.c_str(), stdout);
  std::printf("%s: %ld %s, ", path.c_str(), entries, entries == 1 ? "entry" : "entries");
  if (count == 0) {
    std::printf("no problems\n");
  } else {
    std::printf("%ld %s\n", count, count == 1 ? "problem" : "problems");
  }
  return count == 0 ? 0 : 1;
}

// What a file argument gives: the entry that the catalog would hold, or what refuses it.
struct file_info {
  std::optional<catalog::catalog_shader> entry;
  std::string message;  // the refusal, as a run prints it
  std::string reason;   // the shader reader's report, when it has one
};

file_info refused(std::string message) {
  return {std::nullopt, std::move(message), Slo_LastReport()};
}

// The refusal of a file or member that gives no shader, as a run words it.
file_info unreadable(const std::string& source) {
  return refused("*** Error: couldn't read `" + source + "'\n");
}

file_info active_info(const std::string& source, const std::string& base,
                      catalog::Catalog& catalog);

// The file as `-a file` would read it into a new catalog: the same argument rules, the same
// opening, the same conversion and the writer's rule for default texts.
file_info info_of(const std::string& arg, catalog::Catalog& catalog) {
  std::string split = arg;
  slo_file_entry entry;
  const file_argument outcome = split_file_argument(split, entry);
  if (outcome != file_argument::ok) {
    // A run drops a misplaced colon without a word; the directory's message says why.
    const std::string message = file_argument_message(outcome, split);
    return {std::nullopt, message.empty() ? "*** error: bad path (" + arg + ")\n" : message, ""};
  }
  const std::string source = shader_file_source(entry);
  std::optional<std::string> dir = entry.dir;
  set_legal_dir(dir, false);
  if (!dir || !open_slo(*dir, *entry.name)) {
    return unreadable(source);
  }
  return active_info(source, *entry.name, catalog);
}

// The active shader, read from the file or member `source` (`base` its base name), as the catalog
// would hold it.
file_info active_info(const std::string& source, const std::string& base,
                      catalog::Catalog& catalog) {
  const std::string name = Slo_GetName();
  const conversion converted = convert_active_shader(
      catalog, name.c_str(), Slo_GetType(), Slo_GetNArgs(), source, convert_form::add, base);
  file_info info;
  switch (converted.result) {
    case conversion::outcome::rejected:
      info = converted.message.empty() ? unreadable(source)
                                       : file_info{std::nullopt, converted.message, ""};
      break;
    case conversion::outcome::failed:
      info =
          refused("*** Error: " + std::string(converted.status.message()) + " in " + source + "\n");
      break;
    case conversion::outcome::accepted:
      if (const catalog::Result<int> slot = catalog::bucket_slot(name[0]); !slot.ok()) {
        info =
            refused("*** Error: " + std::string(slot.status().message()) + " in " + source + "\n");
      } else {
        info.entry = *catalog.current_shader();
      }
      catalog.discard_current_shader();
      break;
  }
  // The next file is read anew, also when its shader has the same name.
  Slo_EndShader();
  if (info.entry) {
    for (catalog::catalog_param& p : info.entry->parameters) {
      if (catalog::storable_text(catalog::catalog_text::default_text, p.default_text)) continue;
      print_error(catalog::unstorable_default_warning(info.entry->name, p.name, p.default_text));
      p.default_text.clear();
    }
  }
  return info;
}

// A file argument that names an existing shader library: --info shows each of its members.
bool is_library_argument(const std::string& arg) {
  return is_library_name(arg) && dos::entry_kind(arg) == dos::EntryKind::regular;
}

// The members of the library `arg`, in its directory's order, each under its name as
// library.member and read from the library itself as -a library.member reads it, given to
// `show` with the status of a refusal (1); a library whose directory cannot be read gives one
// refusal of status 2 instead.
template <class Show>
void library_info(const std::string& arg, catalog::Catalog& catalog, Show show) {
  dos::File* stream = dos::fopen(arg, "rb");
  const library_directory dir = read_library_directory(stream);
  if (!dir.damage.empty()) {
    if (stream != nullptr) dos::fclose(stream);
    show(arg,
         file_info{std::nullopt,
                   "*** Error: bad shader library `" + arg + "' (" + dir.damage + ")\n", ""},
         2);
    return;
  }
  const std::string library = arg.substr(0, arg.size() - 4);
  for (const ShaderLibMember& member : dir.members) {
    const std::string reference = library + "." + member.name;
    std::string split = reference;
    slo_file_entry entry;
    split_file_argument(split, entry);
    const std::string source = shader_file_source(entry);
    const bool read = seek_member(stream, member) && Slo_SetShaderFile(stream) == 0 &&
                      Slo_GetName() != nullptr && *Slo_GetName() != '\0';
    if (!read) {
      const file_info unread = unreadable(source);
      Slo_EndShader();
      show(reference, unread, 1);
      continue;
    }
    show(reference, active_info(source, entry.name.value_or(reference), catalog), 1);
  }
  dos::fclose(stream);
}

int info(const inspect_request& request) {
  WarningPrinter warnings;
  catalog::Catalog catalog(&warnings);
  JsonArrayOut json_out;
  int status = 0;
  bool printed = false;
  // A refusal ends with 1; a damaged library with 2, unless something else was refused.
  auto show = [&](const std::string& arg, const file_info& got, int refused_status) {
    json object = {{"file", arg}};
    if (got.entry) {
      if (request.json) {
        json_out.add(entry_json(*got.entry, std::move(object)));
      } else {
        if (printed) std::putchar('\n');
        print_entry(*got.entry);
        printed = true;
      }
      return;
    }
    if (status != 1) status = refused_status;
    print_error(got.message + (got.reason.empty() ? "" : "\t" + got.reason + "\n"));
    if (request.json) {
      object["error"] = plain(got.message) + (got.reason.empty() ? "" : ": " + got.reason);
      json_out.add(object);
    }
  };
  for (const std::string& arg : request.files) {
    if (!is_library_argument(arg)) {
      show(arg, info_of(arg, catalog), 1);
      continue;
    }
    library_info(arg, catalog, show);
  }
  if (request.json) json_out.finish();
  return status;
}

int run_mode(const inspect_request& request) {
  switch (request.mode) {
    case inspect_mode::list:
      return list(request);
    case inspect_mode::check:
      return check(request);
    case inspect_mode::info:
      return info(request);
  }
  return 1;
}

}  // namespace

int inspect(const inspect_request& request) {
  return output_written(run_mode(request));
}
