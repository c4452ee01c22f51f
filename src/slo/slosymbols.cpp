// The symbol table of a shader object: one line per symbol, each sized by its type and bound
// by its storage (constants to their values, graphics-state globals to their registers).
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "slo/sloerr.h"
#include "slo/sloinput.h"
#include "slo/sloscan.h"

namespace slo {
namespace {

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

// Reads the symbol line of `sym`: its name and fields, its type, storage and detail codes (the
// type as the line has it into `type`). False when the line is missing or short (reported).
bool read_symbol_line(Input& in, const slo_shaderdef& def, slo_symbol& sym, short& type) {
  // "%s %d %d %d %d %d %d %d %d %d %d %d": the name, the type, storage and detail codes between
  // the space and constant indices and fields 7 to 12.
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
    return false;
  }
  if (n < 12) {
    in.report("slo_GetSymbol", def.name, "bad symbol definition");
    return false;
  }
  sym.type = code_or_zero(type, SLO_FT_END);
  sym.storage = code_or_zero(storage, SLO_FS_END);
  sym.detail = code_or_zero(detail, SLO_FD_END);
  return true;
}

// The size of `sym` from its type: an unrecognised type (`type` as the line has it) counts one
// word, a non-storage type none, and is out of place among the storage symbols.
void slo_SizeSymbol(Input& in, const slo_shaderdef& def, slo_symbol& sym, short type) {
  const int size = type_size(sym.type);
  if (size == -2) {
    in.format_err("slo_GetSymbol", def.name, "unknown shader variable type %d for symbol \"%s\"",
                  static_cast<int>(type), sym.name);
    sym.size = 1;
  } else if (size == -1) {
    if (sym.index < def.storage_count) {
      in.format_err("slo_GetSymbol", def.name, "illegal non-storage symbol \"%s\"", sym.name);
    }
    sym.size = 0;
  } else {
    sym.size = static_cast<short>(size);
  }
}

// What `sym` is bound to, or adds to the shader's sizes and counts, by its storage.
void slo_BindSymbol(Input& in, slo_shaderdef& def, slo_symbol& sym) {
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
}

int slo_GetSymbol(Input& in, slo_shaderdef& def, short position) {
  slo_symbol& sym = def.symbols[static_cast<std::size_t>(position)];
  short type = 0;
  if (!read_symbol_line(in, def, sym, type)) {
    sym = slo_symbol{};
    return -1;
  }
  sym.index = position;
  slo_SizeSymbol(in, def, sym, type);
  slo_SetSpaceid(def, sym);
  slo_BindSymbol(in, def, sym);
  return 0;
}

}  // namespace

int slo_GetTables(Input& in, slo_shaderdef& def) {
  short count = 0;
  if (!read_count(in, def, "slo_GetTables", "bad symbol table spec", count)) return -1;
  def.symbol_count = count;
  if (count <= 0) return 0;
  make_table(def.symbols, count, "slo_GetTables", "shader symbols");
  for (short i = 0; i < count; ++i) {
    if (slo_GetSymbol(in, def, i) != 0) return -1;
  }
  return 0;
}

}  // namespace slo

namespace {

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

}  // namespace

short slo_GetGlobalReg(const char* name) {
  const std::string_view n(name);
  for (std::uint32_t m = kGlobalsByFirst[static_cast<unsigned char>(name[0])]; m != 0; m &= m - 1) {
    const GlobalReg& g = kGlobals[std::countr_zero(m)];
    if (g.name == n) return g.reg;
  }
  return SLO_REG_NONE;
}
