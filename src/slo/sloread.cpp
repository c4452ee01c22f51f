#include "slo/sloread.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

#include "slo/sloerr.h"
#include "slo/slomisc.h"
#include "slo/sloscan.h"
#include "slo/slostate.h"
#include "tg/tgshader.h"

namespace {

constexpr int kHeaderLine = 100;  // header and definition lines, line end included
constexpr int kSectionLine = SLO_SECTION_LINE;

// The stream one shader is read from, and the state the reader keeps (its buffers, reports and
// operator table).
struct Input {
  dos::File* stream;
  SloState& state;
  // What is left of the stream's buffer after the lines taken in place, while nothing else
  // has read from the stream since.
  std::string_view window{};

  char* section_line() { return state.buffers.line.data(); }

  void report(const char* routine, const char* shader, const char* message) {
    slo_report(state, routine, shader, message);
  }

  // A report whose text takes arguments.
  template <typename... Args>
  void format_err(const char* routine, const char* shader, const char* format, Args... args) {
    std::array<char, SLO_MESSAGE>& m = state.buffers.message;
    std::snprintf(m.data(), m.size(), format, args...);
    report(routine, shader, m.data());
  }
};

// Reads the next line that does not begin with "#". -1 at the end of the file.
int slo_getline(Input& in, char* buffer, int size) {
  in.window = {};
  for (;;) {
    if (TgShaderGetS(in.stream, buffer, size) != TgOk) {
      buffer[0] = '\0';
      in.report("slo_getline", nullptr, "Unexpected EOF");
      return -1;
    }
    if (buffer[0] != '#') return 0;
  }
}

// The next line that does not begin with "#", taken in place from the stream's buffer: [begin,
// end) with its line feed at `end`. False, with nothing read, when the buffer does not hold a
// whole line of at most `size - 1` bytes (the caller then reads it with slo_getline).
bool slo_line_in_place(Input& in, int size, const char*& begin, const char*& end) {
  for (;;) {
    if (in.window.empty()) in.window = dos::read_window(in.stream);
    const std::string_view window = in.window;
    if (window.empty()) return false;
    const std::size_t limit = std::min(window.size(), static_cast<std::size_t>(size - 1));
    const void* line_end = std::memchr(window.data(), '\n', limit);
    if (line_end == nullptr) return false;
    const std::size_t length =
        static_cast<std::size_t>(static_cast<const char*>(line_end) - window.data());
    dos::consume(in.stream, length + 1);
    in.window.remove_prefix(length + 1);
    if (window[0] != '#') {
      begin = window.data();
      end = begin + length;
      return true;
    }
  }
}

// A section line converted by `plain` in place where the buffer allows and the layout is
// plain, else by `general` from its NUL-terminated copy, as slo_getline gives it. False at the
// end of the file (reported); `converted` is what the form answered.
template <class Plain, class General>
bool scan_section_line(Input& in, Plain plain, General general, int& converted) {
  char* line = in.section_line();
  const char* begin = nullptr;
  const char* end = nullptr;
  if (slo_line_in_place(in, kSectionLine, begin, end)) {
    converted = plain(begin, end);
    if (converted != kNotPlain) return true;
    const std::size_t length = static_cast<std::size_t>(end - begin) + 1;
    std::memcpy(line, begin, length);
    line[length] = '\0';
  } else if (slo_getline(in, line, kSectionLine) != 0) {
    return false;
  }
  converted = general(line);
  return true;
}

// Reads a count line of one number; false (and `report` made) when it holds none.
bool read_count(Input& in, const slo_shaderdef& def, const char* routine, const char* report,
                short& count) {
  char* line = in.section_line();
  if (slo_getline(in, line, kSectionLine) != 0) return false;
  short* const target[] = {&count};
  if (slo_scan_numbers(line, target) != 1) {
    in.report(routine, def.name, report);
    return false;
  }
  return true;
}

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
    in.window = {};
    if (TgShaderGetS(in.stream, at, budget) != TgOk) {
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
  try {
    def.constants.assign(static_cast<std::size_t>(count), 0.0f);
  } catch (const std::bad_alloc&) {
    Slo_OutofMem("slo_GetFcons", "shader constants", static_cast<long>(count * sizeof(float)));
  }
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

struct SpaceName {
  std::string_view name;
  unsigned char code;
};
constexpr SpaceName kSpaces[] = {
    {"eye", 1}, {"object", 2}, {"world", 3}, {"rgb", 5}, {"hsv", 6},
};
constexpr unsigned char kOtherSpace = 4;

void slo_SetSpaceid(const slo_shaderdef& def, slo_symbol& sym) {
  sym.space_code = 0;
  if (sym.space_index < 0 || static_cast<std::size_t>(sym.space_index) >= def.strings.size()) {
    return;
  }
  const std::string_view space = def.strings[static_cast<std::size_t>(sym.space_index)];
  sym.space_code = kOtherSpace;
  for (const SpaceName& s : kSpaces) {
    if (s.name == space) {
      sym.space_code = s.code;
      break;
    }
  }
}

// Binds a constant to its value; an index outside its table leaves the value unset.
void slo_FixConstantSymbol(Input& in, const slo_shaderdef& def, slo_symbol& sym) {
  const long index = sym.const_index;
  const long floats = static_cast<long>(def.constants.size());
  switch (sym.type) {
    case SLO_FT_POINT:
      if (index >= 0 && index + 2 < floats) sym.value = &def.constants[index];
      break;
    case SLO_FT_SCALAR:
      if (index >= 0 && index < floats) sym.value = &def.constants[index];
      break;
    case SLO_FT_STRING:
      if (index >= 0 && index < static_cast<long>(def.strings.size())) {
        sym.value = def.strings[index];
      }
      break;
    default:
      in.format_err("slo_FixConstantSymbol", def.name, "unimplemented constant type %d",
                    static_cast<int>(sym.type));
      break;
  }
}

void slo_FixGstateSymbol(Input& in, slo_shaderdef& def, slo_symbol& sym) {
  sym.reg = slo_GetGlobalReg(sym.name);
  if (sym.reg == SLO_REG_NONE) {
    in.format_err("slo_FixGstateSymbol", def.name, "undefined global \"%s\"", sym.name);
  }
  if (sym.init_op != 0) {
    if (sym.reg == SLO_REG_NORMAL) def.flags |= SLO_DEF_NORMAL;
    if (sym.reg == SLO_REG_EYE) def.flags |= SLO_DEF_EYE;
  }
}

// Size in words of a storage type; -1 for a non-storage type, -2 for an unrecognised one.
int type_size(unsigned char type) {
  switch (type) {
    case SLO_FT_STORAGE_1:
    case SLO_FT_POINT:
    case SLO_FT_COLOR:
      return 3;
    case SLO_FT_SCALAR:
    case SLO_FT_STORAGE_9:
    case SLO_FT_STORAGE_11:
      return 1;
    case SLO_FT_STRING:
      return 0;
    case SLO_FT_STORAGE_10:
      return 4;
    default:
      return type >= SLO_FT_SHADER && type <= SLO_FT_NONSTORAGE_18 ? -1 : -2;
  }
}

unsigned char code_or_zero(short code, short limit) {
  return code < 0 || code >= limit ? 0 : static_cast<unsigned char>(code);
}

int slo_GetSymbol(Input& in, slo_shaderdef& def, short position) {
  slo_symbol& sym = def.symbols[static_cast<std::size_t>(position)];
  // "%s %d %d %d %d %d %d %d %d %d %d %d": the name, the type, storage and detail codes between
  // the space and constant indices and fields 7 to 12.
  short type = 0;
  short storage = 0;
  short detail = 0;
  short* const fields[] = {&type,
                           &storage,
                           &sym.space_index,
                           &sym.const_index,
                           &detail,
                           &sym.default_allowed,
                           &sym.raw_field8,
                           &sym.init_op,
                           &sym.raw_field10,
                           &sym.raw_field11,
                           &sym.raw_field12};
  const slo_word name{sym.name, sizeof sym.name};
  int n = 0;
  if (!scan_section_line(
          in,
          [&](const char* b, const char* e) {
            return slo_scan_word_numbers_plain(b, e, name, fields);
          },
          [&](const char* line) { return slo_scan_word_numbers(line, name, fields); }, n)) {
    sym = slo_symbol{};
    return -1;
  }
  if (n < 12) {
    in.report("slo_GetSymbol", def.name, "bad symbol definition");
    sym = slo_symbol{};
    return -1;
  }
  sym.type = code_or_zero(type, SLO_FT_END);
  sym.storage = code_or_zero(storage, SLO_FS_END);
  sym.detail = code_or_zero(detail, SLO_FD_END);
  sym.index = position;

  const int size = type_size(sym.type);
  if (size == -2) {
    in.format_err("slo_GetSymbol", def.name, "unknown shader variable type %d for symbol \"%s\"",
                  static_cast<int>(type), sym.name);
    sym.size = 1;
  } else if (size == -1) {
    if (position < def.storage_count) {
      in.format_err("slo_GetSymbol", def.name, "illegal non-storage symbol \"%s\"", sym.name);
    }
    sym.size = 0;
  } else {
    sym.size = static_cast<short>(size);
  }

  slo_SetSpaceid(def, sym);

  switch (sym.storage) {
    case SLO_FS_CONSTANT:
      slo_FixConstantSymbol(in, def, sym);
      break;
    case SLO_FS_PARAMETER:
      ++def.param_count;
      def.uniform_size += sym.size;
      break;
    case SLO_FS_GSTATE:
      slo_FixGstateSymbol(in, def, sym);
      break;
    case SLO_FS_UNSIZED_8:
    case SLO_FS_UNSIZED_12:
      break;
    default:
      if (sym.detail == SLO_FD_UNIFORM) {
        def.uniform_size += sym.size;
      } else {
        def.varying_size += sym.size;
      }
      break;
  }
  return 0;
}

int slo_GetTables(Input& in, slo_shaderdef& def) {
  short count = 0;
  if (!read_count(in, def, "slo_GetTables", "bad symbol table spec", count)) return -1;
  def.symbol_count = count;
  if (count <= 0) return 0;
  try {
    def.symbols.assign(static_cast<std::size_t>(count), slo_symbol{});
  } catch (const std::bad_alloc&) {
    Slo_OutofMem("slo_GetTables", "shader symbols", static_cast<long>(count * sizeof(slo_symbol)));
  }
  for (short i = 0; i < count; ++i) {
    if (slo_GetSymbol(in, def, i) != 0) return -1;
  }
  return 0;
}

bool is_arg_separator(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// The arguments of one line of the section into args[got...]: the number taken, or -1 (and
// the report made) when the line holds none or a bad one.
int scan_args_line(Input& in, slo_shaderdef& def, const char* line, std::size_t got) {
  const char* p = line;
  const std::size_t first = got;
  while (got < def.args.size()) {
    while (*p != '\0' && is_arg_separator(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    // The usual token, digits that a separator or the end follows, converts as it is read.
    int value = 0;
    while (*p >= '0' && *p <= '9' && value <= 32767) value = value * 10 + (*p++ - '0');
    if (p != start && value <= 32767 && (*p == '\0' || is_arg_separator(*p))) {
      def.args[got] = static_cast<short>(value);
    } else {
      while (*p != '\0' && !is_arg_separator(*p)) ++p;
      if (!slo_atoi16(std::string_view(start, static_cast<std::size_t>(p - start)),
                      def.args[got])) {
        in.report("GetArgs", def.name, "bad arg definition");
        return -1;
      }
    }
    ++got;
  }
  if (got == first) {
    in.report("GetArgs", def.name, "bad arg definition");
    return -1;
  }
  return static_cast<int>(got - first);
}

// The argument values are spread over as many lines as they need.
int slo_GetArgs(Input& in, slo_shaderdef& def) {
  short count = 0;
  if (!read_count(in, def, "GetArgs", "bad arg spec", count)) return -1;
  def.arg_count = count;
  if (count <= 0) return 0;
  try {
    def.args.assign(static_cast<std::size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    Slo_OutofMem("GetArgs", "shader operator arguments", static_cast<long>(count * sizeof(short)));
  }
  std::size_t got = 0;
  while (got < def.args.size()) {
    const std::span<short> rest(def.args.data() + got, def.args.size() - got);
    int taken = 0;
    if (!scan_section_line(
            in, [&](const char* b, const char* e) { return slo_scan_args_plain(b, e, rest); },
            [&](const char* line) { return scan_args_line(in, def, line, got); }, taken)) {
      return -1;
    }
    if (taken < 0) return -1;
    got += static_cast<std::size_t>(taken);
  }
  return 0;
}

// One line per operator. A line that does not parse, or is missing at the end of the file,
// becomes the operator "_nil"; this section never fails.
void slo_GetOps(Input& in, slo_shaderdef& def) {
  char name[SLO_SHADER_NAME];
  const slo_word word{name, sizeof name};
  for (slo_op& op : def.ops) {
    // "%s\t%d %d": the name, the argument count and the first argument.
    short* const fields[] = {&op.nargs, &op.first_arg};
    int n = -1;  // a line missing at the end of the file converts nothing
    scan_section_line(
        in,
        [&](const char* b, const char* e) {
          return slo_scan_word_numbers_plain(b, e, word, fields);
        },
        [&](const char* line) { return slo_scan_word_numbers(line, word, fields); }, n);
    if (n < 3) {
      in.report("slo_GetOps", def.name, "bad op spec");
      std::strcpy(name, "_nil");
      op.nargs = 0;
      op.first_arg = 0;
    }
    op.entry = in.state.ops.lookup(name);
    if ((op.entry->attributes & SLO_OP_MARKS) != 0) def.flags |= SLO_DEF_OPATTR;
  }
}

struct GlobalReg {
  std::string_view name;
  short reg;
};
constexpr GlobalReg kGlobals[] = {
    {"finalcolor", 0},
    {"Ci", 0},
    {"finalopacity", 17},
    {"Oi", 17},
    {"defaultcolor", 3},
    {"Cs", 3},
    {"defaultopacity", 16},
    {"Os", 16},
    {"normal", 1},
    {"N", 1},
    {"Ng", 13},
    {"eye", 2},
    {"P", 2},
    {"Ps", 2},
    {"I", 2},
    {"dPdu", 4},
    {"dPdv", 5},
    {"L", 8},
    {"Cl", 9},
    {"s", 11},
    {"t", 12},
    {"u", 22},
    {"v", 23},
    {"du", 20},
    {"dv", 21},
    {"_proc", 14},
    {"_nproc", 15},
    {"E", 25},
    {"ncomps", 27},
    {"time", 28},
};

// For each first byte, the globals whose names begin with it, one bit each in table order.
constexpr std::array<std::uint32_t, 256> kGlobalsByFirst = [] {
  static_assert(std::size(kGlobals) <= 32);
  std::array<std::uint32_t, 256> t{};
  for (std::size_t i = 0; i < std::size(kGlobals); ++i) {
    t[static_cast<unsigned char>(kGlobals[i].name[0])] |= std::uint32_t{1} << i;
  }
  return t;
}();

// A definition as new: the spare one of the active shader when there is one, its tables
// emptied but their storage kept, which spares a run of many shaders most of its allocations.
slo_defptr fresh_definition(SloState& state) {
  slo_defptr def = std::move(state.active.spare);
  if (!def) return std::make_unique<slo_shaderdef>();
  std::vector<slo_symbol> symbols = std::move(def->symbols);
  std::vector<float> constants = std::move(def->constants);
  std::vector<const char*> strings = std::move(def->strings);
  std::vector<char> string_pool = std::move(def->string_pool);
  std::vector<short> args = std::move(def->args);
  std::vector<slo_op> ops = std::move(def->ops);
  *def = slo_shaderdef{};
  symbols.clear();
  constants.clear();
  strings.clear();
  string_pool.clear();
  args.clear();
  ops.clear();
  def->symbols = std::move(symbols);
  def->constants = std::move(constants);
  def->strings = std::move(strings);
  def->string_pool = std::move(string_pool);
  def->args = std::move(args);
  def->ops = std::move(ops);
  return def;
}

}  // namespace

short slo_GetGlobalReg(const char* name) {
  const std::string_view n(name);
  for (std::uint32_t m = kGlobalsByFirst[static_cast<unsigned char>(name[0])]; m != 0; m &= m - 1) {
    const GlobalReg& g = kGlobals[std::countr_zero(m)];
    if (g.name == n) return g.reg;
  }
  return SLO_REG_NONE;
}

slo_defptr slo_GetDefFile(dos::File* stream, const char* name) {
  Input in{stream, SloState::current(), {}};
  in.state.report.clear();
  char line[kHeaderLine];
  if (slo_getline(in, line, kHeaderLine) != 0) return nullptr;

  // An optional header line; without it the first line is the definition line.
  short major = 3;
  short minor = 0;
  short line_count = 0;
  short format = 0;
  const int n = slo_scan(line, "shader_obj %d.%d %d %d", {&major, &minor, &line_count, &format});
  if (n == 3) {
    format = 0;
  } else if (n < 3) {
    major = 3;
    minor = 0;
    line_count = 0;
    format = 0;
  }
  if (major > 3 || format > 1) {
    in.report("Slo_GetDefFile", nullptr, "unrecognized shader format");
    return nullptr;
  }
  // The definition line is the line-count-th line after the header.
  for (short i = 0; i < line_count; ++i) {
    if (slo_getline(in, line, kHeaderLine) != 0) return nullptr;
  }

  char shader_name[SLO_SHADER_NAME];
  short f[11] = {};
  // "%s %d %d %d %d %d %d %d %d %d %d %d"
  short* const targets[] = {&f[0], &f[1], &f[2], &f[3], &f[4], &f[5],
                            &f[6], &f[7], &f[8], &f[9], &f[10]};
  const int fields =
      slo_scan_word_numbers(line, slo_word{shader_name, sizeof shader_name}, targets);
  const short op_count = f[4];
  if (fields < 11 || op_count < 0) {
    in.report("Slo_GetDefFile", name, "bad shader header");
    return nullptr;
  }

  slo_defptr def;
  try {
    def = fresh_definition(in.state);
    def->ops.resize(static_cast<std::size_t>(op_count));
  } catch (const std::bad_alloc&) {
    Slo_OutofMem("Slo_GetDefFile", "shader definition",
                 static_cast<long>(sizeof(slo_shaderdef) + op_count * sizeof(slo_op)));
  }
  std::memcpy(def->name, shader_name, sizeof shader_name);
  if (fields == 11) {
    def->type = SLO_FT_SHADER;
  } else {
    def->type = code_or_zero(f[10], SLO_FT_END);
  }
  def->major = major;
  def->minor = minor;
  def->storage_count = f[0];
  def->raw_field4 = f[2];
  def->raw_field5 = f[3];
  def->op_count = op_count;
  def->raw_field7 = f[5];
  def->raw_field8 = f[6];
  def->raw_field9 = f[7];
  def->raw_field10 = f[8];
  def->raw_field11 = f[9];

  if (slo_GetStrings(in, *def) != 0 || slo_GetFcons(in, *def) != 0 ||
      slo_GetTextures(in, *def) != 0 || slo_GetTables(in, *def) != 0 ||
      slo_GetArgs(in, *def) != 0) {
    return nullptr;
  }
  slo_GetOps(in, *def);
  return def;
}

void Slo_FreeShader(slo_defptr def) {
  def.reset();
}
