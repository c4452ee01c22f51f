/*
 * Holds one shader definition active in the state in use and answers queries about its parameters.
 * Setting a shader releases the previous one, clears the report, reads the new definition and
 * counts its parameters. A query finds the parameter's symbol, translates its file codes into one
 * of the state's two records, and works out the default by following the initialising operator
 * through the argument, symbol and constant or string tables. The records hold pointers into the
 * definition, so they are reset whenever it is released.
 */
#include "slo/sloargs.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "slo/sloahead.h"
#include "slo/slopath.h"
#include "slo/sloread.h"
#include "slo/slostate.h"

namespace {

SloActiveShader& active() {
  return SloState::current().active;
}

// File codes to visible codes; codes without a visible counterpart give 0.
unsigned char slo_converttovistype(unsigned char file) {
  switch (file) {
    case SLO_FT_POINT:
      return SLO_TYPE_POINT;
    case SLO_FT_COLOR:
      return SLO_TYPE_COLOR;
    case SLO_FT_SCALAR:
      return SLO_TYPE_SCALAR;
    case SLO_FT_STRING:
      return SLO_TYPE_STRING;
    case SLO_FT_SURFACE:
      return SLO_TYPE_SURFACE;
    case SLO_FT_LIGHT:
      return SLO_TYPE_LIGHT;
    case SLO_FT_DISPLACEMENT:
      return SLO_TYPE_DISPLACEMENT;
    case SLO_FT_VOLUME:
      return SLO_TYPE_VOLUME;
    case SLO_FT_IMAGER:
      return SLO_TYPE_IMAGER;
    default:
      return SLO_TYPE_UNKNOWN;
  }
}

unsigned char slo_converttovisstor(unsigned char file) {
  switch (file) {
    case SLO_FS_CONSTANT:
      return SLO_STOR_CONSTANT;
    case SLO_FS_VARIABLE:
      return SLO_STOR_VARIABLE;
    case SLO_FS_TEMPORARY:
      return SLO_STOR_TEMPORARY;
    case SLO_FS_PARAMETER:
      return SLO_STOR_PARAMETER;
    case SLO_FS_GSTATE:
      return SLO_STOR_GSTATE;
    default:
      return SLO_STOR_UNKNOWN;
  }
}

unsigned char slo_converttovisdetail(unsigned char file) {
  switch (file) {
    case SLO_FD_VARYING:
      return SLO_DETAIL_VARYING;
    case SLO_FD_UNIFORM:
      return SLO_DETAIL_UNIFORM;
    default:
      return SLO_DETAIL_UNKNOWN;
  }
}

// Entry `index` of the string table, or none when outside it.
const char* string_at(const slo_shaderdef& def, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= def.strings.size()) return nullptr;
  return def.strings[static_cast<std::size_t>(index)];
}

// Entry `index` of the constants table; false when outside it.
bool constant_at(const slo_shaderdef& def, int index, float& out) {
  if (index < 0 || static_cast<std::size_t>(index) >= def.constants.size()) return false;
  out = def.constants[static_cast<std::size_t>(index)];
  return true;
}

void slo_converttovisdef(const slo_shaderdef* def, const slo_symbol* sym, slo_visdef* record) {
  // Without a definition the record is left as it was.
  if (def == nullptr) return;
  record->name = sym->name;
  record->type = slo_converttovistype(sym->type);
  record->storage = slo_converttovisstor(sym->storage);
  record->detail = slo_converttovisdetail(sym->detail);
  if (sym->type == SLO_FT_POINT || sym->type == SLO_FT_COLOR) {
    const char* space = string_at(*def, sym->space_index);
    record->space = space != nullptr ? space : "unknown space";
  } else {
    record->space = "";
  }
  // Must come after the space is set, because a "_pointtransform" default replaces the declared
  // space with its own.
  slo_finddefaults(def, sym, record);
}

// Makes `def` (none: no shader) the active shader; 0, or -1 for none.
int activate(SloActiveShader& s, slo_defptr def) {
  int result = -1;
  // The parameters are counted before the move below, which leaves `def` empty. With no definition
  // the old count stays, but Slo_GetNArgs checks for a definition before using it.
  if (def) {
    short count = 0;
    for (const slo_symbol& sym : def->symbols) {
      if (sym.storage == SLO_FS_PARAMETER) ++count;
    }
    s.nargs = count;
    result = 0;
  }
  s.def = std::move(def);
  return result;
}

int slosetshader(const char* name, dos::File* stream) {
  SloState& state = SloState::current();
  SloActiveShader& s = state.active;
  if (s.def) {
    // Only a call by name can keep the active shader; a stream call passes no name here and so is
    // read anew. The early return also leaves the last report in place.
    if (name != nullptr && std::strcmp(name, s.def->name) == 0) return 0;
    // The old shader is released before the new one is looked for, so a failed set leaves none
    // active.
    Slo_EndShader();
  }
  // Cleared before the read, so that whatever the read reports is still there for Slo_LastReport.
  state.report.clear();
  return activate(s, Slo_GetShader(name, stream));
}

// Closes a stream that Slo_GetShader opened, also when the read ends the run.
class OpenedShader {
 public:
  explicit OpenedShader(dos::File* stream) : stream_(stream) {}
  ~OpenedShader() { Slo_CloseFile(stream_); }
  OpenedShader(const OpenedShader&) = delete;
  OpenedShader& operator=(const OpenedShader&) = delete;
  dos::File* get() const { return stream_; }

 private:
  dos::File* stream_;
};

}  // namespace

int Slo_SetShader(const char* name) {
  return slosetshader(name, nullptr);
}

int Slo_SetShaderFile(dos::File* stream) {
  return slosetshader(nullptr, stream);
}

int Slo_SetShaderDef(slo_defptr def) {
  SloState& state = SloState::current();
  // Unlike slosetshader this compares no names: the given definition replaces the active one even
  // when both are called the same. An empty `def` leaves no shader active and gives -1.
  if (state.active.def) Slo_EndShader();
  state.report.clear();
  return activate(state.active, std::move(def));
}

void Slo_EndShader() {
  SloActiveShader& s = active();
  // The definition is kept rather than freed, so that Slo_TakeSpare can pass its tables on for
  // another read. An earlier spare is replaced, and with no active shader the spare becomes empty
  // too.
  s.spare = std::move(s.def);
  s.def = nullptr;
  s.nargs = 0;
  // Records handed out must not keep pointers into the released shader.
  s.by_name = slo_visdef{};
  s.by_id = slo_visdef{};
}

slo_defptr Slo_GetShader(const char* name, dos::File* stream) {
  // A given stream wins over the name and is not closed here; only a stream opened below gets the
  // guard.
  if (stream != nullptr) return slo_GetDefFile(stream, name);
  if (name == nullptr) return nullptr;
  dos::File* opened = Slo_OpenFile(name);
  if (opened == nullptr) return nullptr;
  const OpenedShader guard(opened);
  return slo_GetDefFile(guard.get(), name);
}

const char* Slo_GetName() {
  const slo_shaderdef* def = active().def.get();
  return def != nullptr ? def->name : nullptr;
}

int Slo_GetType() {
  const slo_shaderdef* def = active().def.get();
  // 0 also stands for an active shader whose file type has no visible code.
  return def != nullptr ? slo_converttovistype(def->type) : 0;
}

short Slo_GetNArgs() {
  const SloActiveShader& s = active();
  return s.def ? s.nargs : 0;
}

const slo_visdef* Slo_GetArgById(short n) {
  SloActiveShader& s = active();
  const slo_symbol* sym = Slo_FindArgById(s.def.get(), n);
  if (sym == nullptr) return nullptr;
  slo_converttovisdef(s.def.get(), sym, &s.by_id);
  return &s.by_id;
}

const slo_visdef* Slo_GetArgByName(const char* name) {
  SloActiveShader& s = active();
  const slo_symbol* sym = Slo_FindArgByName(s.def.get(), name);
  if (sym == nullptr) return nullptr;
  slo_converttovisdef(s.def.get(), sym, &s.by_name);
  return &s.by_name;
}

const char* Slo_LastReport() {
  return SloState::current().report.line();
}

const slo_symbol* Slo_FindArgById(const slo_shaderdef* def, short n) {
  if (def == nullptr) return nullptr;
  // Counts down over the parameters only. For n = 2 the first parameter leaves 1 and the second 0,
  // which returns it; for n of 0 or less the first one already passes the test. When n exceeds the
  // number of parameters the loop runs out and the result is none.
  int left = n;
  for (const slo_symbol& sym : def->symbols) {
    if (sym.storage != SLO_FS_PARAMETER) continue;
    if (--left <= 0) return &sym;
  }
  return nullptr;
}

const slo_symbol* Slo_FindArgByName(const slo_shaderdef* def, const char* name) {
  if (def == nullptr || name == nullptr) return nullptr;
  for (const slo_symbol& sym : def->symbols) {
    // The storage test keeps a constant or variable of the same name from matching; among
    // parameters of equal name the first wins.
    if (sym.storage == SLO_FS_PARAMETER && std::strcmp(sym.name, name) == 0) return &sym;
  }
  return nullptr;
}

// ---- Defaults ----------------------------------------------------------------------------

int slo_isassign(const char* op_name) {
  // The result is how many arguments stand before the value: 1 for the parameter alone, 2 for the
  // parameter and a space name. Any other operator gives -1, which slo_finddefaults treats as no
  // default.
  const std::string_view name(op_name);
  if (name == "_assign" || name == "_color" || name == "_point") return 1;
  if (name == "_pointtransform") return 2;
  return -1;
}

int slo_getconstindex(const slo_shaderdef* def, int argument) {
  // Goes through two tables: the argument holds a symbol index, and that symbol holds the index of
  // its constant. Each step is checked against its table, and -1 stands for failure. Callers can
  // pass the result on unchecked, because constant_at and string_at refuse negative indices.
  if (argument < 0 || static_cast<std::size_t>(argument) >= def->args.size()) return -1;
  const int symbol = def->args[static_cast<std::size_t>(argument)];
  if (symbol < 0 || static_cast<std::size_t>(symbol) >= def->symbols.size()) return -1;
  const slo_symbol& sym = def->symbols[static_cast<std::size_t>(symbol)];
  return sym.storage == SLO_FS_CONSTANT ? sym.const_index : -1;
}

void slo_setdefaultnil(slo_visdef* record) {
  // The numbers in `value` are left from earlier use, so the flag or the pointer must be consulted
  // before reading them.
  record->flags &= static_cast<unsigned char>(~SLO_VISDEF_HAS_DEFAULT);
  record->default_value = nullptr;
}

void slo_setdefaultpoint(slo_visdef* record, const float components[3]) {
  for (int i = 0; i < 3; ++i) record->value[i] = components[i];
  // Points into the record itself: a copy of the record would still point to the numbers of the
  // original.
  record->default_value = record->value;
  record->flags |= SLO_VISDEF_HAS_DEFAULT;
}

void slo_setdefaultscalar(slo_visdef* record, double number) {
  record->value[0] = static_cast<float>(number);
  record->default_value = record->value;
  record->flags |= SLO_VISDEF_HAS_DEFAULT;
}

void slo_setdefaultstring(slo_visdef* record, const char* text) {
  // Only the pointer is kept, so the text must outlive the record's use; slo_finddefaults passes
  // an entry of the definition's string table.
  record->default_value = text;
  record->flags |= SLO_VISDEF_HAS_DEFAULT;
}

void slo_finddefaults(const slo_symbol* sym, slo_visdef* record) {
  // `sym` must belong to the active shader, since its indices are looked up in that shader's
  // tables.
  slo_finddefaults(active().def.get(), sym, record);
}

void slo_finddefaults(const slo_shaderdef* def, const slo_symbol* sym, slo_visdef* record) {
  if (def == nullptr || sym->init_op == 0 || sym->default_allowed == 0) {
    return slo_setdefaultnil(record);
  }
  // Operators are numbered from 1, so number 1 is ops[0] and a number equal to the table's size is
  // still valid.
  const int number = sym->init_op;
  if (number < 1 || static_cast<std::size_t>(number) > def->ops.size()) {
    return slo_setdefaultnil(record);
  }
  const slo_op& op = def->ops[static_cast<std::size_t>(number - 1)];
  if (op.entry == nullptr) return slo_setdefaultnil(record);
  const int offset = slo_isassign(op.entry->name.c_str());
  if (offset == -1) return slo_setdefaultnil(record);
  // For a "_pointtransform" whose arguments start at 4, argument 4 is the parameter, 5 the space
  // name and 6 to 8 the coordinates, so source is 6.
  const int source = op.first_arg + offset;

  switch (sym->type) {
    case SLO_FT_POINT:
    case SLO_FT_COLOR: {
      float components[3];
      // Fewer than four arguments cannot hold the parameter and three components, so a single
      // value is spread over all three: "_assign" with 0.5 gives (0.5, 0.5, 0.5).
      if (op.nargs < 4) {
        if (!constant_at(*def, slo_getconstindex(def, source), components[0])) {
          return slo_setdefaultnil(record);
        }
        components[1] = components[2] = components[0];
      } else {
        for (int i = 0; i < 3; ++i) {
          // The components are gathered in a local array, so one that cannot be resolved gives no
          // default at all and never a partly filled value.
          if (!constant_at(*def, slo_getconstindex(def, source + i), components[i])) {
            return slo_setdefaultnil(record);
          }
        }
      }
      slo_setdefaultpoint(record, components);
      if (op.entry->name == "_pointtransform") {
        // When the space argument does not lead to a string, the declared space set by
        // slo_converttovisdef stays.
        if (const char* space = string_at(*def, slo_getconstindex(def, op.first_arg + 1))) {
          record->space = space;
        }
      }
      return;
    }
    case SLO_FT_SCALAR: {
      float number = 0;
      if (!constant_at(*def, slo_getconstindex(def, source), number)) {
        return slo_setdefaultnil(record);
      }
      return slo_setdefaultscalar(record, number);
    }
    case SLO_FT_STRING: {
      // The constant index of a string symbol selects an entry of the string table, where a
      // scalar's selects one of the constants.
      const char* text = string_at(*def, slo_getconstindex(def, source));
      if (text == nullptr) return slo_setdefaultnil(record);
      return slo_setdefaultstring(record, text);
    }
    default:
      return slo_setdefaultnil(record);
  }
}
