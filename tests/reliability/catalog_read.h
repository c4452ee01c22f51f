// Reads a catalog back with kolvane's own scanner and parser, in process, and gives its entries
// or the error that stopped the reading.
#pragma once

#include <string>
#include <vector>

namespace sweep {

struct Param {
  int type = 0;
  std::string name;
  std::string default_text;
  bool operator==(const Param&) const = default;
};

struct Entry {
  int type = 0;
  std::string name;
  std::vector<Param> params;
  bool operator==(const Entry&) const = default;
};

struct Reading {
  bool ok = false;             // every entry read, none refused
  std::vector<Entry> entries;  // the entries read before any error
  std::string error;           // what the reader reported (its standard error), if anything
};

// The catalog `bytes` as kolvane reads an old "shaders.txt" (text mode). An entry whose type is
// out of range counts as an error: kolvane would drop it from the catalog.
Reading read_catalog(const std::string& bytes);

// True when every entry of `part` is in `whole`.
bool contains_all(const std::vector<Entry>& whole, const std::vector<Entry>& part);

}  // namespace sweep
