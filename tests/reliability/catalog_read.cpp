/*
 * Parses a catalog held in memory into plain entries that compare by value. Each pass lets the
 * parser fill the catalog's current shader, copies it out and discards it. A syntax error stops
 * the loop, while an entry with a bad status is skipped and the reading goes on; both clear ok.
 */
#include "catalog_read.h"

#include <algorithm>

#include "catalog/model.h"
#include "catalog/parser.h"
#include "dos/dos.h"

namespace sweep {

namespace {

// Keeps the reader's warnings as the error of the reading.
class Collect : public catalog::Reporter {
 public:
  // Holds a reference, so the string must outlive the reporter; warnings and a final parse error
  // end up in the same text.
  explicit Collect(std::string& text) : text_(text) {}
  void warning(std::string_view text) override { text_ += text; }

 private:
  std::string& text_;
};

}  // namespace

Reading read_catalog(const std::string& bytes) {
  Reading reading;
  Collect warnings(reading.error);
  catalog::Catalog catalog(&warnings);
  catalog::Parser parser;
  dos::File* in = dos::memopen(bytes, "rt");
  parser.set_input(in);
  bool refused = false;
  for (;;) {
    const catalog::Result<catalog::entry_read> r = parser.read_catalog_entry(catalog);
    if (!r.ok()) {
      reading.error += r.status().ToString() + " on line " + std::to_string(parser.line()) +
                       ", column " + std::to_string(parser.column());
      refused = true;
      break;
    }
    if (*r == catalog::entry_read::end) break;
    if (parser.entry_status() != 0) {
      parser.set_entry_status(0);
      catalog.discard_current_shader();
      refused = true;
      continue;
    }
    const catalog::catalog_shader* shader = catalog.current_shader();
    Entry entry{shader->type, shader->name, {}};
    for (const catalog::catalog_param& p : shader->parameters) {
      entry.params.push_back(Param{p.type, p.name, p.default_text});
    }
    reading.entries.push_back(std::move(entry));
    // The catalog takes one current shader at a time, so it must be emptied before the next read.
    catalog.discard_current_shader();
  }
  reading.ok = !refused;
  parser.set_input(nullptr);
  dos::fclose(in);
  return reading;
}

// Each entry is looked up on its own: two equal ones in part are satisfied by one in whole, and an
// empty part gives true.
bool contains_all(const std::vector<Entry>& whole, const std::vector<Entry>& part) {
  return std::all_of(part.begin(), part.end(), [&](const Entry& e) {
    return std::find(whole.begin(), whole.end(), e) != whole.end();
  });
}

}  // namespace sweep
