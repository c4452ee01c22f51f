// libFuzzer target of the catalog reader: arbitrary bytes, as a DOS text stream from memory, go
// to a fresh Parser and Catalog until the catalog ends or an entry is refused, which must be a
// corrupt status with its message. Every entry handed over must obey the model's rules and be
// storable; those entries, written back by a fresh Writer through a text stream and read again,
// must come back unchanged, without error and with nothing left behind the catalog's end. The
// same bytes read untranslated, and read in blocks so small that no line is ever whole in the
// scanner (no path for lines or entries in the writer's form can take one), must give the same
// entries, the same error at the same place and the same text behind the catalog's end.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/model.h"
#include "catalog/parser.h"
#include "catalog/writer.h"
#include "dos/dos.h"

namespace {

using catalog::catalog_param;
using catalog::catalog_shader;
using catalog::catalog_text;

struct scratch {
  std::string dir;   // a host directory of the target's own
  std::string path;  // the catalog written back there
};

scratch the_scratch;

void require(bool ok) {
  if (!ok) std::abort();
}

void check_entry(const catalog_shader& s) {
  require(catalog::is_shader_type(s.type));
  require(catalog::is_name_length(s.name.size()));
  require(catalog::storable_text(catalog_text::name, s.name));
  require(s.source == "shaders.txt");
  for (const catalog_param& p : s.parameters) {
    require(catalog::is_param_type(p.type));
    require(catalog::is_name_length(p.name.size()));
    require(catalog::storable_text(catalog_text::name, p.name));
    require(catalog::storable_text(catalog_text::default_text, p.default_text));
  }
}

// What reading a catalog gave: the entries kept, whether an entry was refused (with its message
// and the position), and the line of the text left behind the catalog's end (0: none; -1 when an
// entry was refused).
struct reading {
  std::vector<catalog_shader> entries;
  bool refused = false;
  std::string message;
  long line = 0;
  long column = 0;
  long unread = -1;
};

// Reads the catalog in `in` as the program does, with a Catalog and a Parser of its own; the
// stream gives `bytes`, and the scanner reads `read_size` bytes at a time (0: as it does).
reading read_entries(dos::File* in, catalog::input_bytes bytes = catalog::input_bytes::text_stream,
                     std::size_t read_size = 0) {
  reading r;
  catalog::Catalog catalog;
  catalog::Parser parser;
  if (read_size != 0) parser.set_read_size(read_size);
  parser.set_input(in, bytes);
  for (;;) {
    const catalog::Result<catalog::entry_read> read = parser.read_catalog_entry(catalog);
    if (!read.ok()) {
      require(read.status().is_corrupt() && !read.status().message().empty());
      require(parser.line() >= 1 && parser.column() >= 1);
      r.refused = true;
      r.message = std::string(read.status().message());
      r.line = parser.line();
      r.column = parser.column();
      break;
    }
    if (*read == catalog::entry_read::end) {
      r.unread = parser.catalog_unread_line();
      require(r.unread >= 0);
      break;
    }
    if (parser.entry_status() != 0) {
      require(parser.entry_status() == -1 && catalog.current_shader() == nullptr);
      parser.set_entry_status(0);
      continue;
    }
    const catalog_shader* s = catalog.current_shader();
    require(s != nullptr);
    check_entry(*s);
    r.entries.push_back(*s);
    catalog.discard_current_shader();
  }
  parser.set_input(nullptr);
  return r;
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
  {
    catalog::Catalog catalog;
    catalog::Writer writer;
    dos::File* out = dos::fopen(the_scratch.path, "wt");
    require(out != nullptr);
    for (const catalog_shader& s : entries) {
      const catalog::Result<bool> made = catalog.begin_shader(s.type, s.name, s.source);
      require(made.ok() && *made);
      for (const catalog_param& p : s.parameters) {
        require(catalog.add_parameter(p.type, p.name, p.default_text).ok());
      }
      require(writer.write_current_shader(catalog, out).ok());  // the writer takes what was read
    }
    require(dos::fclose(out) == 0);
    require(writer.shader_count() == static_cast<long>(entries.size()));
  }

  dos::File* in = dos::fopen(the_scratch.path, "rt");
  require(in != nullptr);
  const reading again = read_entries(in);
  dos::fclose(in);
  require(!again.refused);
  require(again.unread == 0);  // the writer leaves nothing behind the catalog's end
  require(same(entries, again.entries));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir_template[] = "/tmp/kv_catalog_fuzz.XXXXXX";
  const char* dir = mkdtemp(dir_template);
  require(dir != nullptr);
  the_scratch.dir = dir;
  the_scratch.path = the_scratch.dir + "/shaders.txt";
  std::atexit([] {
    ::unlink(the_scratch.path.c_str());
    ::rmdir(the_scratch.dir.c_str());
  });
  return 0;
}

// The same bytes read another way.
reading read_again(const std::string& bytes, catalog::input_bytes kind, std::size_t read_size) {
  dos::File* in = dos::memopen(bytes, kind == catalog::input_bytes::untranslated ? "rb" : "rt");
  require(in != nullptr);
  reading r = read_entries(in, kind, read_size);
  dos::fclose(in);
  return r;
}

bool same(const reading& a, const reading& b) {
  return a.refused == b.refused && a.message == b.message && a.line == b.line &&
         a.column == b.column && a.unread == b.unread && same(a.entries, b.entries);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  dos::File* in = dos::memopen(bytes, "rt");
  require(in != nullptr);
  const reading r = read_entries(in);
  dos::fclose(in);
  require(same(read_again(bytes, catalog::input_bytes::untranslated, 0), r));
  require(same(read_again(bytes, catalog::input_bytes::untranslated, 2), r));
  require(same(read_again(bytes, catalog::input_bytes::text_stream, 2), r));
  if (!r.entries.empty()) write_back_and_compare(r.entries);
  return 0;
}
