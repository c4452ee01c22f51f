#include "kolvane/cmdline.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "dos/dos.h"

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
    default:
      std::printf("*** error: no shader name after `-x'.\n");
      break;
  }
  end_run(1);
}

void add_file_entry(std::vector<slo_file_entry>& list, const char* value, const char* name) {
  std::string arg;
  slo_file_entry entry;
  try {
    arg = value;
  } catch (const std::bad_alloc&) {
    std::printf("*** error: out of memory (filepath)\n");
    end_run(1);
  }
  if (filepath(arg, entry) == 0) append(list, std::move(entry), value, name);
}

}  // namespace

int filepath(std::string& arg, slo_file_entry& entry) {
  try {
    const std::size_t dot = arg.rfind('.');
    if (dot != std::string::npos && is_slo_extension(std::string_view(arg).substr(dot))) {
      arg.resize(dot);
    }
    const std::size_t slash = arg.rfind('\\');
    if (slash == std::string::npos) {
      const std::size_t colon = arg.rfind(':');
      // A colon that is no drive's belongs to a name when it stands in a directory part
      // (written with slashes) that names an existing directory; such a name opens as it stands.
      const std::size_t sep = arg.rfind('/');
      if (colon == std::string::npos ||
          (colon != 1 && sep != std::string::npos && colon < sep &&
           dos::entry_kind(std::string_view(arg).substr(0, sep)) == dos::EntryKind::directory)) {
        entry.dir = ".";
        entry.name = arg;
        return 0;
      }
      if (colon == 1) {
        entry.dir = arg.substr(0, 2);
        entry.name = arg.substr(2);
        return 0;
      }
      return 1;
    }
    if (slash + 1 == arg.size()) {
      std::printf("*** error: `%s' is an illegal filename.  Ignored.\n", arg.c_str());
      return 1;
    }
    entry.name = arg.substr(slash + 1);
    arg.resize(slash + 1);
    // The directory as written, less the backslash that ends it; its search path form is made
    // when the file is read.
    std::optional<std::string> dir = arg;
    set_legal_dir(dir, true);
    if (!dir) return 1;
    dir->pop_back();
    entry.dir = std::move(*dir);
    return 0;
  } catch (const std::bad_alloc&) {
    std::printf("*** error: out of memory (filepath)\n");
    end_run(1);
  }
}

bool is_slo_extension(std::string_view text) {
  if (text.size() != 4 || text[0] != '.') return false;
  for (std::size_t i = 1; i < 4; ++i) {
    if ((text[i] | 0x20) != ".slo"[i]) return false;
  }
  return true;
}

std::string path_list_element(std::string_view dir) {
  std::string out;
  out.reserve(dir.size() + 2);
  for (const char c : dir) {
    if (c == ':') {
      out += '\\';
    } else if (c == ';' || c == '&' || c == '@' || c == '*') {
      out += '*';
    }
    out += c;
  }
  return out;
}

void set_legal_dir(std::optional<std::string>& dir, bool with_backslash) {
  if (!dir) return;
  std::string& s = *dir;
  // A colon that cannot be a drive's is refused, unless the text names an existing directory
  // whose name holds it.
  const std::size_t colon = s.rfind(':');
  if (colon != std::string::npos && colon != 1 && dos::entry_kind(s) != dos::EntryKind::directory) {
    std::printf("*** error: bad path (%s)\n", s.c_str());
    dir.reset();
    return;
  }
  try {
    if (with_backslash) {
      if (s.empty() || s.back() != '\\') s += '\\';
      return;
    }
    if (!s.empty() && s.back() == '\\') s.pop_back();
    s = path_list_element(s);
  } catch (const std::bad_alloc&) {
    std::printf("*** error: out of memory (set_legal_dir)\n");
    end_run(1);
  }
}

void parse_args(int argc, const char* const* argv, run_state& rs) {
  rs.search_list.clear();
  rs.rep_list.clear();
  rs.add_list.clear();
  rs.del_list.clear();
  rs.dest_dir = ".";
  int errors = 0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') {
      const char option = arg[1];
      if (std::strlen(arg) != 2) {
        std::printf("*** error: illegal option `%s'\n", arg);
        ++errors;
      } else if (std::strchr("adrx", option) == nullptr || option == '\0') {
        ++errors;
      } else if (i + 1 >= argc) {
        std::printf("*** error: no argument following option `%s'\n", arg);
        ++errors;
      } else {
        const char* value = argv[++i];
        if (value[0] == '-') refuse_dash_value(option);
        switch (option) {
          case 'd': {
            std::optional<std::string> dir = std::string(value);
            set_legal_dir(dir, true);
            if (!dir) end_run(1);  // the catalog is never written where the user did not say
            rs.dest_dir = std::move(*dir);
            break;
          }
          case 'r':
            add_file_entry(rs.rep_list, value, "rep_list");
            break;
          case 'a':
            add_file_entry(rs.add_list, value, "add_list");
            break;
          default:
            append(rs.del_list, std::optional<std::string>(value), value, "del_list");
            break;
        }
      }
    } else {
      append(rs.search_list, std::string(arg), arg, "search_list");
    }
    if (errors > 0) usage();
  }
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
