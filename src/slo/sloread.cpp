// The shader object reader's entry points: the header line, the definition line and the
// sections after it, read into a definition (the sections in slosections.cpp and
// slosymbols.cpp).
#include "slo/sloread.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "slo/sloerr.h"
#include "slo/sloinput.h"
#include "slo/sloscan.h"
#include "slo/slostate.h"

namespace {

using slo::Input;
using slo::kHeaderLine;

// The version and format of the optional header line, and how many lines after it the
// definition line is.
struct slo_header {
  short major = 3;
  short minor = 0;
  short line_count = 0;
  short format = 0;
};

// Reads the header line, or takes the first line as the definition line when it is none, and
// leaves the definition line in `line`. False when the file ends first or the format is one
// this reader does not know (reported).
bool slo_GetHeader(Input& in, char (&line)[kHeaderLine], slo_header& h) {
  if (slo::slo_getline(in, line, kHeaderLine) != 0) return false;
  const int n =
      slo_scan(line, "shader_obj %d.%d %d %d", {&h.major, &h.minor, &h.line_count, &h.format});
  if (n == 3) {
    h.format = 0;
  } else if (n < 3) {
    h = slo_header{};
  }
  if (h.major > 3 || h.format > 1) {
    in.report("Slo_GetDefFile", nullptr, "unrecognized shader format");
    return false;
  }
  // The definition line is the line-count-th line after the header.
  for (short i = 0; i < h.line_count; ++i) {
    if (slo::slo_getline(in, line, kHeaderLine) != 0) return false;
  }
  return true;
}

// The fields of the definition line: the shader's name and eleven numbers, the last (its type)
// optional.
struct slo_defline {
  char name[SLO_SHADER_NAME];
  short f[11] = {};
  int fields = 0;  // converted, the name included

  short op_count() const { return f[4]; }
};

// Converts the definition line; false when it is malformed (reported).
bool slo_GetDefLine(Input& in, const char* line, const char* name, slo_defline& d) {
  // "%s %d %d %d %d %d %d %d %d %d %d %d"
  short* const targets[] = {&d.f[0], &d.f[1], &d.f[2], &d.f[3], &d.f[4], &d.f[5],
                            &d.f[6], &d.f[7], &d.f[8], &d.f[9], &d.f[10]};
  d.fields = slo_scan_word_numbers(line, slo_word{d.name, sizeof d.name}, targets);
  if (d.fields < 11 || d.op_count() < 0) {
    in.report("Slo_GetDefFile", name, "bad shader header");
    return false;
  }
  return true;
}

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

// A definition made of the header and the definition line, its operators' table sized.
slo_defptr slo_NewDefinition(SloState& state, const slo_header& h, const slo_defline& d) {
  const short op_count = d.op_count();
  slo_defptr def;
  try {
    def = fresh_definition(state);
    def->ops.resize(static_cast<std::size_t>(op_count));
  } catch (const std::bad_alloc&) {
    Slo_OutofMem("Slo_GetDefFile", "shader definition",
                 static_cast<long>(sizeof(slo_shaderdef) + op_count * sizeof(slo_op)));
  }
  std::memcpy(def->name, d.name, sizeof d.name);
  if (d.fields == 11) {
    def->type = SLO_FT_SHADER;
  } else {
    def->type = slo::code_or_zero(d.f[10], SLO_FT_END);
  }
  def->major = h.major;
  def->minor = h.minor;
  def->storage_count = d.f[0];
  def->raw_field4 = d.f[2];
  def->raw_field5 = d.f[3];
  def->op_count = op_count;
  def->raw_field7 = d.f[5];
  def->raw_field8 = d.f[6];
  def->raw_field9 = d.f[7];
  def->raw_field10 = d.f[8];
  def->raw_field11 = d.f[9];
  return def;
}

}  // namespace

slo_defptr slo_GetDefFile(dos::File* stream, const char* name) {
  Input in{slo::SloLines(stream), SloState::current()};
  in.state.report.clear();
  char line[kHeaderLine];
  slo_header header;
  slo_defline defline;
  if (!slo_GetHeader(in, line, header) || !slo_GetDefLine(in, line, name, defline)) {
    return nullptr;
  }
  slo_defptr def = slo_NewDefinition(in.state, header, defline);
  if (slo::slo_GetStrings(in, *def) != 0 || slo::slo_GetFcons(in, *def) != 0 ||
      slo::slo_GetTextures(in, *def) != 0 || slo::slo_GetTables(in, *def) != 0 ||
      slo::slo_GetArgs(in, *def) != 0 || slo::slo_GetOps(in, *def) != 0) {
    return nullptr;
  }
  return def;
}

void Slo_FreeShader(slo_defptr def) {
  def.reset();
}
