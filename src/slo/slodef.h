// The in-memory form of one compiled shader, as the reader builds it from a ".slo" file, and
// the file's own type, storage and detail codes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// File type codes (symbol line field 2, definition line field 12). Codes 1 to 11 are storage
// types (a symbol of one takes room), 12 to 18 non-storage types; the codes without a meaning
// of their own are named after their kind and number.
enum slo_filetype : unsigned char {
  SLO_FT_UNRECOGNISED = 0,  // and every code read as 0; 5, 7, 8 and 19 are unrecognised too
  SLO_FT_STORAGE_1 = 1,
  SLO_FT_POINT = 2,
  SLO_FT_COLOR = 3,
  SLO_FT_SCALAR = 4,
  SLO_FT_STRING = 6,
  SLO_FT_STORAGE_9 = 9,
  SLO_FT_STORAGE_10 = 10,
  SLO_FT_STORAGE_11 = 11,
  SLO_FT_SHADER = 12,  // a shader whose definition line states no type; the first non-storage
  SLO_FT_SURFACE = 13,
  SLO_FT_LIGHT = 14,
  SLO_FT_DISPLACEMENT = 15,
  SLO_FT_VOLUME = 16,
  SLO_FT_IMAGER = 17,
  SLO_FT_NONSTORAGE_18 = 18,  // the last non-storage type
};

// File storage codes (symbol line field 3).
enum slo_filestorage : unsigned char {
  SLO_FS_UNRECOGNISED = 0,  // and every code read as 0
  SLO_FS_CONSTANT = 2,
  SLO_FS_VARIABLE = 3,
  SLO_FS_TEMPORARY = 4,
  SLO_FS_PARAMETER = 5,
  SLO_FS_UNSIZED_8 = 8,  // symbols of codes 8 and 12 add to neither size of the shader
  SLO_FS_GSTATE = 10,
  SLO_FS_UNSIZED_12 = 12,
};

// File detail codes (symbol line field 6).
enum slo_filedetail : unsigned char {
  SLO_FD_UNRECOGNISED = 0,  // and every code read as 0
  SLO_FD_VARYING = 2,
  SLO_FD_UNIFORM = 3,
};

// Codes from this one up (and negative ones) are read as 0.
inline constexpr short SLO_FT_END = 20;
inline constexpr short SLO_FS_END = 13;
inline constexpr short SLO_FD_END = 4;

// Registers of graphics-state globals that the reader tells apart (slo_GetGlobalReg).
inline constexpr short SLO_REG_NORMAL = 1;
inline constexpr short SLO_REG_EYE = 2;
inline constexpr short SLO_REG_NONE = 31;  // a name that is no global's

// Bits of slo_shaderdef::flags.
inline constexpr unsigned char SLO_DEF_OPATTR = 0x01;  // uses an operator with SLO_OP_MARKS
inline constexpr unsigned char SLO_DEF_EYE = 0x02;     // initialises a global of SLO_REG_EYE
inline constexpr unsigned char SLO_DEF_NORMAL = 0x04;  // initialises a global of SLO_REG_NORMAL

// Bit of slo_opentry::attributes: every shader that uses the operator gets SLO_DEF_OPATTR.
inline constexpr unsigned char SLO_OP_MARKS = 0x01;

// One distinct operator name of the operator table, shared by every shader that uses it.
struct slo_opentry {
  std::string name;
  unsigned char attributes = 0;  // SLO_OP_MARKS
};

// One operator instance: its arguments are entries first_arg, first_arg + 1, ... of the
// arguments table, each the index of a symbol.
struct slo_op {
  const slo_opentry* entry = nullptr;
  short nargs = 0;
  short first_arg = 0;
};

inline constexpr std::size_t SLO_SYMBOL_NAME = 32;   // at most 31 characters
inline constexpr std::size_t SLO_SHADER_NAME = 100;  // at most 99 characters

// One symbol; the raw_field* are fields of the symbol line held as read, without interpretation.
struct slo_symbol {
  char name[SLO_SYMBOL_NAME] = {};
  short default_allowed = 0;  // line field 7: must be non-zero for a parameter to have a default
  short raw_field8 = 0;
  short init_op = 0;  // line field 9: number (from 1) of the initialising operator, 0 for none
  short raw_field10 = 0;
  short raw_field11 = 0;
  short raw_field12 = 0;
  unsigned char type = 0;     // slo_filetype
  unsigned char storage = 0;  // slo_filestorage
  short space_index = 0;      // string table index of the space name
  // A constant's value: a float of the constants table (point: that float and the two after
  // it) or a text of the string table; none when it could not be bound.
  const void* value = nullptr;
  short reg = 0;  // a graphics-state symbol's register
  short index = 0;
  unsigned char detail = 0;  // slo_filedetail
  short size = 0;            // 32-bit words
  short const_index = 0;
  unsigned char space_code = 0;
};

// One shader; the raw_field* are fields of the definition line held as read, without
// interpretation.
struct slo_shaderdef {
  char name[SLO_SHADER_NAME] = {};
  unsigned char type = 0;  // slo_filetype
  short major = 0;
  short minor = 0;
  unsigned char flags = 0;  // SLO_DEF_*
  short op_count = 0;
  short storage_count = 0;
  short raw_field4 = 0;
  short raw_field5 = 0;
  short symbol_count = 0;  // as written; the table is `symbols`
  std::vector<slo_symbol> symbols;
  short const_count = 0;
  std::vector<float> constants;
  short raw_field7 = 0, raw_field8 = 0, raw_field9 = 0, raw_field10 = 0, raw_field11 = 0;
  int uniform_size = 0;
  int varying_size = 0;
  std::size_t string_block_size = 0;  // bytes the strings section asks for
  short string_count = 0;
  std::vector<const char*> strings;  // into string_pool
  std::vector<char> string_pool;
  short arg_count = 0;  // as written; the table is `args`
  std::vector<short> args;
  short param_count = 0;
  std::vector<slo_op> ops;
};

// A definition and everything it holds are released together.
using slo_defptr = std::unique_ptr<slo_shaderdef>;
