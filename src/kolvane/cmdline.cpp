#include "kolvane/cmdline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dos/dos.h"
#include "kolvane/search_path.h"
#include "util/text.h"

namespace {

void out_of_memory_adding(const char* arg, const char* list) {
  std::printf("*** error: out of memory adding `%s' to %s.\n", arg, list);
  end_run(1);
}

// Appends to a list, reporting exhausted memory in the list's own words.
template <typename List, typename Value>
void append(List& list, Value&& value, const char* arg, const char* name) {
  try {
    list.push_back(std::forward<Value>(value));
  } catch (const std::bad_alloc&) {
    out_of_memory_adding(arg, name);
  }
}

// An option value that begins with "-" ends the run with the option's own message.
void refuse_dash_value(char option) {
  switch (option) {
    case 'd':
      std::printf("*** error: no destination directory after `-d'.\n");
      break;
    case 'r':
      std::printf("*** error: no shader file after `-r'.\n");
      break;
    case 'a':
      std::printf("*** error: no shader file after `-a'.\n");
      break;
    // Only `x' arrives here, because parse_args has already checked the letter against "adrx".
    default:
      std::printf("*** error: no shader name after `-x'.\n");
      break;
  }
  end_run(1);
}

// An empty directory or file names no place (a shell variable that was not set): it is refused as
// a bad path, before anything is written.
void refuse_empty(const char* value) {
  if (*value != '\0') return;
  std::printf("*** error: bad path ()\n");
  end_run(1);
}

void add_file_entry(run_state& rs, std::vector<slo_file_entry>& list, const char* value,
                    const char* name) {
  refuse_empty(value);
  std::string arg;
  slo_file_entry entry;
  try {
    arg = value;
  } catch (const std::bad_alloc&) {
    std::printf("*** error: out of memory (filepath)\n");
    end_run(1);
  }
  if (filepath(arg, entry) == 0) {
    append(list, std::move(entry), value, name);
  } else {
    not_done(rs);
  }
}

constexpr std::string_view kLongOptions[] = {"--help", "--version", "--list",
                                             "--info", "--check",   "--json"};

bool is_long_option(std::string_view arg) {
  return std::find(std::begin(kLongOptions), std::end(kLongOptions), arg) != std::end(kLongOptions);
}

// Accepts just the two-character form, so a value has to be the next argument: `-d out' fits,
// `-dout' does not. The length test also keeps strchr from being asked for the terminating null,
// which it would find.
bool is_value_option(std::string_view arg) {
  return arg.size() == 2 && arg[0] == '-' && std::strchr("adrx", arg[1]) != nullptr;
}

// The options of a run that take no value: -q (--quiet), --refresh, --prune and --libraries.
bool is_run_flag(std::string_view arg) {
  return arg == "-q" || arg == "--quiet" || arg == "--refresh" || arg == "--prune" ||
         arg == "--libraries";
}

// True when parse_args would first refuse a known long option: the command line is one of the
// long options'. A command line of the DOS-style options alone, or one that parse_args refuses
// before it comes to a long option, stays theirs.
bool uses_long_options(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.empty() || arg[0] != '-' || is_run_flag(arg)) continue;
    if (is_long_option(arg)) return true;
    // Either case makes parse_args stop here, so a long option further on does not count. In `-d
    // --list' the -d lacks its value and the result is false; in `-d out --list' the value is
    // stepped over and the result is true.
    if (!is_value_option(arg) || i + 1 >= argc || argv[i + 1][0] == '-') return false;
    ++i;
  }
  return false;
}

// The first argument that parse_args would refuse, when it begins with "--": an unknown long
// option. None when there is none, or when parse_args refuses something else first.
const char* unknown_long_option(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.empty() || arg[0] != '-' || is_run_flag(arg) || is_long_option(arg)) continue;
    if (is_value_option(arg)) {
      if (i + 1 >= argc || argv[i + 1][0] == '-') return nullptr;
      ++i;
      continue;
    }
    return arg.starts_with("--") ? argv[i] : nullptr;
  }
  return nullptr;
}

// A command line of the long options, argument by argument. -d, -r, -a and -x take the next
// argument as their value, as parse_args takes it.
struct long_command_line {
  const char* unknown = nullptr;  // the first option that is neither a long one nor -d -r -a -x
  std::string_view answer;        // the first --help or --version
  std::vector<std::string_view> modes;
  bool json = false;
  std::vector<std::string_view> run_options;  // -d, -r, -a, -x and the run flags
  std::optional<std::string> dest_dir;        // the last -d value
  // Set when -d, -r, -a or -x comes last or stands before an argument that begins with "-". That
  // next argument is not consumed; the walk reads it as an option of its own.
  bool value_missing = false;
  std::vector<std::string> operands;
};

// Collects without judging: it prints nothing and goes on past mistakes, which lets
// parse_long_options decide which of several problems is reported first.
long_command_line walk_long_command_line(int argc, const char* const* argv) {
  long_command_line line;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.empty() || arg[0] != '-') {
      line.operands.emplace_back(arg);
    } else if (is_long_option(arg)) {
      if (arg == "--help" || arg == "--version") {
        if (line.answer.empty()) line.answer = arg;
      } else if (arg == "--json") {
        line.json = true;
      } else if (std::find(line.modes.begin(), line.modes.end(), arg) == line.modes.end()) {
        // Any long option not handled above lands here, so a name added to kLongOptions needs its
        // own branch unless it is a mode.
        line.modes.push_back(arg);
      }
    } else if (is_run_flag(arg)) {
      line.run_options.push_back(arg);
    } else if (is_value_option(arg)) {
      line.run_options.push_back(arg);
      if (i + 1 >= argc || argv[i + 1][0] == '-') {
        line.value_missing = true;
      } else if (arg == "-d") {
        line.dest_dir = argv[++i];
      } else {
        // Steps over the value of -r, -a or -x so that it does not pass for an operand. The value
        // itself is not kept, since the option's presence in run_options is enough to refuse it.
        ++i;
      }
    } else if (line.unknown == nullptr) {
      line.unknown = argv[i];
    }
  }
  return line;
}

// The option that the usage names: in a command line of the long options, its unknown option.
const char* refused_option(int argc, const char* const* argv, const char* arg) {
  // parse_args knows no long option but --quiet and --refresh, so in `--list --frob' it stops at
  // --list. The walk then finds --frob, and the message names that instead.
  if (!is_long_option(arg)) return arg;
  const char* unknown = walk_long_command_line(argc, argv).unknown;
  return unknown != nullptr ? unknown : arg;
}

[[noreturn]] void misuse(const std::string& what) {
  // Flushing first keeps earlier stdout text ahead of this message when both streams go to the
  // same place.
  std::fflush(stdout);
  std::fprintf(stderr, "kolvane: %s\nTry `kolvane --help' for more information.\n", what.c_str());
  end_run(1);
}

const char kHelp[] =
    "Usage: kolvane [-q] [-d dir] [-r file] [-a file] [-x shader] [dir ...]\n"
    "       kolvane --refresh [--prune] [--libraries] [-q] [-d dir] [dir ...]\n"
    "       kolvane --list [--json] [-d dir]\n"
    "       kolvane --info [--json] file|library.slb ...\n"
    "       kolvane --check [-d dir]\n"
    "       kolvane --help | --version\n"
    "\n"
    "Creates and updates the shader catalog shaders.txt: reads the compiled shaders\n"
    "(.slo files) of the directories given, or of the current directory, and writes\n"
    "an entry for each into the catalog. An update keeps the old catalog as\n"
    "shaders.bak.\n"
    "\n"
    "Options:\n"
    "  dir          search the directory for .slo files\n"
    "  -d dir       the catalog is dir\\shaders.txt (default: the current directory)\n"
    "  -r file      replace the catalog's entry of the shader in file (a .slo file,\n"
    "               or library.member for a member of a shader library)\n"
    "  -a file      add the shader in file, unless the catalog holds its name\n"
    "  -x shader    delete the entry of shader\n"
    "  -q, --quiet  print no banner and no progress lines: only the problems and,\n"
    "               at the end, the line \"added N, replaced N, deleted N,\n"
    "               skipped N, duplicates N\"\n"
    "  --refresh    update the existing catalog from the directories: an entry\n"
    "               that differs from what its shader file now gives is replaced\n"
    "               in its place, a shader the catalog lacks is added (no -r, -a\n"
    "               or -x beside it)\n"
    "  --prune      with --refresh: remove the entries whose shader the search\n"
    "               did not find (nothing when a directory could not be searched)\n"
    "  --libraries  the search also catalogues the members of the shader libraries\n"
    "               (.slb files) it finds, each as library.member\n"
    "  --list       print the catalog's entries: type, name, and parameters with\n"
    "               their types and default texts\n"
    "  --info       print the entry that each shader file would give, or the\n"
    "               message that would refuse it; of a library.slb, of each member\n"
    "  --check      report every problem that reading the catalog meets\n"
    "  --json       with --list or --info: print the same as JSON\n"
    "  --help       print this help\n"
    "  --version    print the program's name and version\n"
    "\n"
    "Exit status: 0 when everything asked for was done; 2 when the run ended\n"
    "normally but something asked for was not done (a directory that could not be\n"
    "searched, a shader file that could not be read or was refused, a -x name that\n"
    "matched nothing, a default text that the catalog cannot hold); 1 when the run\n"
    "failed; 128+n when signal n (SIGINT, SIGTERM, SIGHUP) cancelled it. --list,\n"
    "--info and --check change no file. They exit with status 0 when the catalog\n"
    "was read (--list), reads back without a problem (--check) or every file gives\n"
    "an entry (--info), and 1 otherwise; with 2 when text follows the end of the\n"
    "catalog (--list) or a library's directory is damaged (--info).\n";

// KOLVANE_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
const char kVersion[] = "kolvane " KOLVANE_VERSION "\n";

// The value of -d, -r, -a or -x, into dest_dir or its list.
void take_value(run_state& rs, char option, const char* value) {
  switch (option) {
    case 'd': {
      refuse_empty(value);
      std::optional<std::string> dir = std::string(value);
      set_legal_dir(dir, true);
      if (!dir) end_run(1);  // the catalog is never written where the user did not say
      rs.dest_dir = std::move(*dir);
      break;
    }
    case 'r':
      add_file_entry(rs, rs.rep_list, value, "rep_list");
      break;
    case 'a':
      add_file_entry(rs, rs.add_list, value, "add_list");
      break;
    default:
      append(rs.del_list, std::optional<std::string>(value), value, "del_list");
      break;
  }
}

}  // namespace

file_argument split_file_argument(std::string& arg, slo_file_entry& entry) {
  try {
    const std::size_t dot = arg.rfind('.');
    if (dot != std::string::npos && is_slo_extension(std::string_view(arg).substr(dot))) {
      arg.resize(dot);
    }
    // The directory part ends at the last separator of either kind, so only a full stop in the
    // name can begin a library reference ("./x", "../lib/x", "v1.2/x" and ".hidden/x" are files).
    const std::size_t slash = arg.find_last_of("\\/");
    if (slash == std::string::npos) {
      const std::size_t colon = arg.rfind(':');
      if (colon == std::string::npos) {
        entry.dir.assign(1, '.');
        entry.name = arg;
        return file_argument::ok;
      }
      if (colon == 1) {
        entry.dir = arg.substr(0, 2);
        entry.name = arg.substr(2);
        return file_argument::ok;
      }
      return file_argument::dropped;
    }
    if (slash + 1 == arg.size()) return file_argument::illegal_filename;
    entry.name = arg.substr(slash + 1);
    arg.resize(slash + 1);
    // A colon that is no drive's belongs to a name when the directory part names an existing
    // directory. The directory is kept as written before a backslash, and in its DOS form before
    // a "/", as messages show it, less the separator that ends it; its search path form is made
    // when the file is read.
    if (bad_path(arg)) return file_argument::bad_path;
    std::optional<std::string> dir = arg.back() == '/' ? util::with_backslashes(arg) : arg;
    set_legal_dir(dir, true);
    dir->pop_back();
    entry.dir = std::move(*dir);
    return file_argument::ok;
  } catch (const std::bad_alloc&) {
    std::printf("*** error: out of memory (filepath)\n");
    end_run(1);
  }
}

std::string file_argument_message(file_argument outcome, const std::string& arg) {
  switch (outcome) {
    case file_argument::illegal_filename:
      return "*** error: `" + arg + "' is an illegal filename.  Ignored.\n";
    case file_argument::bad_path:
      return "*** error: bad path (" + arg + ")\n";
    default:
      return {};
  }
}

// Returns 0 when entry is filled and 1 when the argument is refused. Either way arg may come back
// shortened.
int filepath(std::string& arg, slo_file_entry& entry) {
  const file_argument outcome = split_file_argument(arg, entry);
  if (outcome == file_argument::ok) return 0;
  std::fputs(file_argument_message(outcome, arg).c_str(), stdout);
  return 1;
}

bool quiet_requested(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-q" || arg == "--quiet") return true;
    if (arg.empty() || arg[0] != '-' || is_run_flag(arg)) continue;
    if (!is_value_option(arg) || i + 1 >= argc || argv[i + 1][0] == '-') return false;
    ++i;
  }
  return false;
}

void parse_args(int argc, const char* const* argv, run_state& rs) {
  rs.search_list.clear();
  rs.rep_list.clear();
  rs.add_list.clear();
  rs.del_list.clear();
  rs.dest_dir.assign(1, '.');
  rs.quiet = false;
  rs.refresh = false;
  rs.prune = false;
  rs.libraries = false;
  const char* list_option = nullptr;  // the first -r, -a or -x
  int errors = 0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') {
      const char option = arg[1];
      if (std::strcmp(arg, "--quiet") == 0 || std::strcmp(arg, "-q") == 0) {
        rs.quiet = true;
      } else if (std::strcmp(arg, "--refresh") == 0) {
        rs.refresh = true;
      } else if (std::strcmp(arg, "--prune") == 0) {
        rs.prune = true;
      } else if (std::strcmp(arg, "--libraries") == 0) {
        rs.libraries = true;
      } else if (std::strlen(arg) != 2) {
        std::printf("*** error: illegal option `%s'\n", refused_option(argc, argv, arg));
        ++errors;
      } else if (std::strchr("adrx", option) == nullptr || option == '\0') {
        ++errors;
      } else if (i + 1 >= argc) {
        std::printf("*** error: no argument following option `%s'\n", arg);
        ++errors;
      } else {
        const char* value = argv[++i];
        if (value[0] == '-') refuse_dash_value(option);
        if (option != 'd' && list_option == nullptr) list_option = arg;
        take_value(rs, option, value);
      }
    } else {
      refuse_empty(arg);
      append(rs.search_list, std::string(arg), arg, "search_list");
    }
    if (errors > 0) usage();
  }
  // A refresh puts every entry it changes in its old place; -r, -a and -x place theirs by other
  // rules, so they are run on their own.
  if (rs.refresh && list_option != nullptr) {
    misuse(std::string("--refresh does not go with ") + list_option);
  }
  if (rs.prune && !rs.refresh) misuse("--prune goes with --refresh");
}

void usage() {
  std::printf("\nusage:  kolvane %s\n", "[-d dir] [-r file] [-a file] [-x shader] dir1 dir2 ...");
  std::fputs(
      "\twhere <dir> is a directory path\n"
      "\t      <file> is a .slo file\n"
      "\t      <shader> is a shader name\n\n"
      "  This utility creates and  maintains  the shaders.txt  file used by\n"
      "Corvantix and Brastel.  It will search through a list of directories\n"
      "given as arguments for compiled shader (.slo) files,  read them, and\n"
      "save information about the shaders they contain in shaders.txt.\n\n",
      stdout);
  err_printf("Press Enter to continue...");
  // Stopping at EOF matters when stdin is closed or exhausted, where waiting for a newline would
  // never end.
  for (;;) {
    const int c = std::getchar();
    if (c == '\n' || c == EOF) break;
  }
  std::fputs(
      "\n\nOPTIONS:\n\n"
      "\t[dirs]\tThe directory list.  This list determines where kolvane\n"
      "\t\tsearches for .slo files. The default is the current dir-\n"
      "\t\tectory.\n\n"
      "\t-d\tDestination directory.  This tells kolvane where to put\n"
      "\t\tthe shaders.txt  file.  The default  is the current dir-\n"
      "\t\tectory.\n\n"
      "\t-r\tReplace.  Given a specific .slo  file, this option reads\n"
      "\t\tin its shader and places it in shaders.txt.  If a shader\n"
      "\t\tof  the  same name is  already in  shaders.txt, the  old\n"
      "\t\tshader is replaced.\n\n"
      "\t-a\tAdd.  Given a specific .slo file, this  option  reads in\n"
      "\t\tits shader and places it in shaders.txt.  If a shader of\n"
      "\t\tthe same name is  already in shaders.txt, the new shader\n"
      "\t\tis NOT added.\n\n"
      "\t-x\tDelete.  Given  a shader name, this  option removes  the\n"
      "\t\tshader from shaders.txt.\n",
      stdout);
  end_run(1);
}

std::optional<inspect_request> parse_long_options(int argc, const char* const* argv) {
  if (const char* unknown = unknown_long_option(argc, argv)) {
    std::fflush(stdout);
    std::fprintf(stderr, "kolvane: unknown option `%s'; see `kolvane --help'\n", unknown);
    end_run(1);
  }
  if (!uses_long_options(argc, argv)) return std::nullopt;
  const long_command_line line = walk_long_command_line(argc, argv);
  if (line.unknown != nullptr) return std::nullopt;
  if (!line.answer.empty()) {
    std::fputs(line.answer == "--help" ? kHelp : kVersion, stdout);
    end_run(output_written(0));
  }
  if (line.modes.empty() || (line.json && line.modes[0] == "--check")) {
    misuse("--json goes with --list or --info");
  }
  const std::string mode(line.modes[0]);
  if (line.modes.size() > 1) {
    misuse(mode + " and " + std::string(line.modes[1]) + " cannot be used together");
  }
  inspect_request request;
  request.json = line.json;
  request.mode = mode == "--list"   ? inspect_mode::list
                 : mode == "--info" ? inspect_mode::info
                                    : inspect_mode::check;
  for (const std::string_view option : line.run_options) {
    if (option != "-d" || request.mode == inspect_mode::info) {
      misuse(std::string(option) + " does not go with " + mode);
    }
  }
  if (line.value_missing) misuse("-d needs a directory");
  if (request.mode == inspect_mode::info) {
    if (line.operands.empty()) misuse("--info needs a shader file");
    request.files = line.operands;
    return request;
  }
  if (!line.operands.empty()) misuse(mode + " takes no directory (`" + line.operands[0] + "')");
  if (line.dest_dir) {
    if (line.dest_dir->empty()) misuse("bad path ()");
    const std::size_t colon = line.dest_dir->rfind(':');
    if (colon != std::string::npos && colon != 1) misuse("bad path (" + *line.dest_dir + ")");
    std::optional<std::string> dir = *line.dest_dir;
    set_legal_dir(dir, true);
    request.dest_dir = std::move(*dir);
    if (!request.dest_dir.empty() && request.dest_dir.back() == '\\') request.dest_dir.pop_back();
  }
  return request;
}
