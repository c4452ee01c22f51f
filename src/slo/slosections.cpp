// The sections of a shader object after its definition line, but for the symbol table
// (slosymbols.cpp): strings, constants, textures, operator arguments and operators.
#include <cstddef>
#include <cstring>
#include <new>
#include <span>

#include "slo/sloerr.h"
#include "slo/sloinput.h"
#include "slo/slomisc.h"
#include "slo/sloscan.h"

namespace slo {

int slo_GetStrings(Input& in, slo_shaderdef& def) {
  char* line = in.section_line();
  if (slo_getline(in, line, kSectionLine) != 0) return -1;
  short count = 0;  // "%d %d": the string count and the character count
  short chars = 0;
  short* const fields[] = {&count, &chars};
  if (slo_scan_numbers(line, fields) != 2 || count < 0 || chars < 0) {
    in.report("slo_GetStrings", def.name, "bad string spec");
    return -1;
  }
  def.string_count = count;
  def.string_block_size = static_cast<std::size_t>(count) * sizeof(char*) +
                          (static_cast<std::size_t>(chars) + 3) * static_cast<std::size_t>(count);
  if (count == 0) return 0;
  // Every string line is read within one budget of chars + 2 bytes, so that is all the pool
  // can ever hold.
  int budget = chars + 2;
  try {
    def.strings.assign(static_cast<std::size_t>(count), nullptr);
    def.string_pool.assign(static_cast<std::size_t>(budget), '\0');
  } catch (const std::bad_alloc&) {
    Slo_OutofMem("slo_GetStrings", "shader strings", static_cast<long>(def.string_block_size));
  }
  std::size_t pos = 0;
  for (short i = 0; i < count; ++i) {
    // A string line is read raw: one beginning with "#" is a string.
    char* at = def.string_pool.data() + pos;
    if (budget < 2) {
      // The strings so far have used up the character count.
      in.report("slo_GetStrings", def.name, "bad string spec");
      return -1;
    }
    if (!in.lines.copy(at, budget)) {
      in.report("slo_GetStrings", def.name, "Unexpected EOF");
      return -1;
    }
    const std::size_t length = std::strlen(at);
    if (length == 0) {  // a NUL byte first: no line end can be found in it
      in.report("slo_GetStrings", def.name, "bad string definition");
      return -1;
    }
    at[length - 1] = '\0';  // the line feed, or the last character that fitted
    def.strings[static_cast<std::size_t>(i)] = at;
    pos += length;
    budget -= static_cast<int>(length);
  }
  return 0;
}

int slo_GetFcons(Input& in, slo_shaderdef& def) {
  short count = 0;
  if (!read_count(in, def, "slo_GetFcons", "bad constant spec", count)) return -1;
  def.const_count = count;
  if (count <= 0) return 0;
  make_table(def.constants, count, "slo_GetFcons", "shader constants");
  // A bad value does not stop the section: all its lines are consumed first.
  bool bad = false;
  for (float& value : def.constants) {
    int converted = 0;
    if (!scan_section_line(
            in, [&](const char* b, const char* e) { return slo_scan_float_plain(b, e, value); },
            [&](const char* line) { return slo_scan_float(line, value); }, converted)) {
      return -1;
    }
    if (converted != 1) {
      in.report("slo_GetFcons", def.name, "bad constant definition");
      bad = true;
    }
  }
  return bad ? -1 : 0;
}

// The textures line only has to hold a number; no texture lines follow.
int slo_GetTextures(Input& in, slo_shaderdef& def) {
  short count = 0;
  return read_count(in, def, "slo_GetTextures", "bad texture spec", count) ? 0 : -1;
}

// The argument values are spread over as many lines as they need.
int slo_GetArgs(Input& in, slo_shaderdef& def) {
  short count = 0;
  if (!read_count(in, def, "GetArgs", "bad arg spec", count)) return -1;
  def.arg_count = count;
  if (count <= 0) return 0;
  make_table(def.args, count, "GetArgs", "shader operator arguments");
  std::size_t got = 0;
  while (got < def.args.size()) {
    const std::span<short> rest(def.args.data() + got, def.args.size() - got);
    int taken = 0;
    if (!scan_section_line(
            in, [&](const char* b, const char* e) { return slo_scan_args_plain(b, e, rest); },
            [&](const char* line) { return slo_scan_args(line, rest); }, taken)) {
      return -1;
    }
    if (taken < 0) {
      in.report("GetArgs", def.name, "bad arg definition");
      return -1;
    }
    got += static_cast<std::size_t>(taken);
  }
  return 0;
}

// One line per operator. A line that does not parse becomes the operator "_nil"; a line
// missing at the end of the file, or cut short by it (ended by it before a line feed), fails
// the section: the file is not whole.
int slo_GetOps(Input& in, slo_shaderdef& def) {
  char name[SLO_SHADER_NAME];
  const slo_word word{name, sizeof name};
  for (slo_op& op : def.ops) {
    // "%s\t%d %d": the name, the argument count and the first argument.
    short* const fields[] = {&op.nargs, &op.first_arg};
    int n = 0;
    bool cut = false;
    if (!scan_section_line(
            in,
            [&](const char* b, const char* e) {
              return slo_scan_word_numbers_plain(b, e, word, fields);
            },
            [&](const char* line) {
              cut = ends_inside_line(in, line);
              return slo_scan_word_numbers(line, word, fields);
            },
            n)) {
      return -1;
    }
    if (cut) {
      in.report("slo_GetOps", def.name, "Unexpected EOF");
      return -1;
    }
    if (n < 3) {
      in.report("slo_GetOps", def.name, "bad op spec");
      std::strcpy(name, "_nil");
      op.nargs = 0;
      op.first_arg = 0;
    }
    op.entry = in.state.ops.lookup(name);
    if ((op.entry->attributes & SLO_OP_MARKS) != 0) def.flags |= SLO_DEF_OPATTR;
  }
  return 0;
}

}  // namespace slo
