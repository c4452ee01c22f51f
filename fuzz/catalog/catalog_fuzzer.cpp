// libFuzzer target of the catalog reader: arbitrary bytes, as a DOS text stream from memory, go
// to read_catalog_entry until it answers -1 or the run unwinds (catalog_error ends it with
// dos::ProgramExit, status 1). Every entry it hands over must obey the model's rules and be
// storable; those entries, written back by the writer through a text stream and read again,
// must come back unchanged and without error.
//
// The reader's fatal reports go to standard error on almost every input; the target adds
// -close_fd_mask=2 to its flags (sanitizer and libFuzzer reports still come through) unless
// KV_FUZZ_SHOW_STDERR is set.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/model.h"
#include "catalog/parser.h"
#include "catalog/runstate.h"
#include "catalog/scanner.h"
#include "catalog/writer.h"
#include "dos/dos.h"

namespace {

struct fuzz_state {
  run_state run;             // not updating: abandon_update does nothing
  std::string scratch_dir;   // a host directory of the target's own
  std::string scratch_path;  // the catalog written back there
};

fuzz_state the_fuzz;

void reset_modules() {
  catalog_reset_for_tests();
  writer_reset_for_tests();
  scanner_reset_for_tests();
  parser_reset_for_tests();
}

void require(bool ok) {
  if (!ok) std::abort();
}

void check_entry(const catalog_shader& s) {
  require(s.type >= 1 && s.type <= 5);
  require(!s.name.empty() && s.name.size() <= 128);
  require(storable_text(catalog_text::name, s.name));
  require(s.source == "shaders.txt");
  for (const catalog_param& p : s.parameters) {
    require(p.type >= 11 && p.type <= 15);
    require(!p.name.empty() && p.name.size() <= 128);
    require(storable_text(catalog_text::name, p.name));
    require(storable_text(catalog_text::default_text, p.default_text));
  }
}

// Reads the catalog in `in` as the driver does; `ended` tells whether the run unwound, and
// `unread` is the line of text left behind the catalog's end (0: none; -1 when it unwound).
std::vector<catalog_shader> read_entries(dos::File* in, bool& ended, long& unread) {
  std::vector<catalog_shader> entries;
  ended = false;
  unread = -1;
  set_scanner_input(in);
  try {
    for (;;) {
      const int r = read_catalog_entry();
      if (r == -1) {
        unread = catalog_unread_line();
        require(unread >= 0);
        break;
      }
      require(r == 1);
      if (entry_status() != 0) {
        require(entry_status() == -1 && current_shader() == nullptr);
        set_entry_status(0);
        continue;
      }
      const catalog_shader* s = current_shader();
      require(s != nullptr);
      check_entry(*s);
      entries.push_back(*s);
      discard_current_shader();
    }
  } catch (const dos::ProgramExit& e) {
    require(e.status == 1);
    ended = true;
  }
  set_scanner_input(nullptr);
  return entries;
}

bool same(const std::vector<catalog_shader>& a, const std::vector<catalog_shader>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].type != b[i].type ||
        a[i].parameters.size() != b[i].parameters.size()) {
      return false;
    }
    for (std::size_t j = 0; j < a[i].parameters.size(); ++j) {
      const catalog_param& p = a[i].parameters[j];
      const catalog_param& q = b[i].parameters[j];
      if (p.type != q.type || p.name != q.name || p.default_text != q.default_text) return false;
    }
  }
  return true;
}

void write_back_and_compare(const std::vector<catalog_shader>& entries) {
  reset_modules();
  dos::File* out = dos::fopen(the_fuzz.scratch_path, "wt");
  require(out != nullptr);
  try {
    for (const catalog_shader& s : entries) {
      require(begin_shader(s.type, s.name, s.source) == 0);
      for (const catalog_param& p : s.parameters) add_parameter(p.type, p.name, p.default_text);
      write_current_shader(out);
    }
  } catch (const dos::ProgramExit&) {
    std::abort();  // the writer refused what the reader gave
  }
  require(dos::fclose(out) == 0);
  require(shader_count() == static_cast<long>(entries.size()));

  reset_modules();
  dos::File* in = dos::fopen(the_fuzz.scratch_path, "rt");
  require(in != nullptr);
  bool ended = false;
  long unread = 0;
  const std::vector<catalog_shader> again = read_entries(in, ended, unread);
  dos::fclose(in);
  require(!ended);
  require(unread == 0);  // the writer leaves nothing behind the catalog's end
  require(same(entries, again));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  attach_run_state(&the_fuzz.run);
  char dir_template[] = "/tmp/kv_catalog_fuzz.XXXXXX";
  const char* dir = mkdtemp(dir_template);
  require(dir != nullptr);
  the_fuzz.scratch_dir = dir;
  the_fuzz.scratch_path = the_fuzz.scratch_dir + "/shaders.txt";
  std::atexit([] {
    ::unlink(the_fuzz.scratch_path.c_str());
    ::rmdir(the_fuzz.scratch_dir.c_str());
  });

  if (std::getenv("KV_FUZZ_SHOW_STDERR") == nullptr) {
    bool given = false;
    for (int i = 1; i < *argc; ++i) {
      if (std::strncmp((*argv)[i], "-close_fd_mask=", 15) == 0) given = true;
    }
    if (!given) {
      static std::vector<char*> args;
      static char flag[] = "-close_fd_mask=2";
      args.assign(*argv, *argv + *argc);
      args.insert(args.begin() + 1, flag);
      args.push_back(nullptr);
      *argc += 1;
      *argv = args.data();
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reset_modules();
  dos::File* in = dos::memopen(std::string(reinterpret_cast<const char*>(data), size), "rt");
  require(in != nullptr);
  bool ended = false;
  long unread = 0;
  const std::vector<catalog_shader> entries = read_entries(in, ended, unread);
  dos::fclose(in);
  if (!entries.empty()) write_back_and_compare(entries);
  reset_modules();
  return 0;
}
