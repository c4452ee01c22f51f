// Builds the text of compiled shader object files (".slo") for tests, examples and benchmarks.
//
//   SloBuilder("plastic", SloBuilder::surface)
//       .param_float("Ks", 0.5)
//       .param_color("specularcolor", {1, 1, 1})
//       .param_string("texname", "")
//       .text();
//
// A parameter given a value gets it as its default the way a shader compiler writes one: a
// constant symbol per value and an initialising operator ("_assign", "_color",
// "_pointtransform") whose arguments name the parameter and the constants. The pieces
// (strings, constants, symbols, operators) can also be added one by one, and any section can
// be replaced by text of the test's own.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

class SloBuilder {
 public:
  // Shader types: file type codes of the definition line. `untyped` leaves the type out.
  enum Type { surface = 13, light = 14, displacement = 15, volume = 16, imager = 17, untyped = -1 };

  // File codes of symbols.
  static constexpr int kPoint = 2, kColor = 3, kFloat = 4, kString = 6;
  static constexpr int kConstant = 2, kVariable = 3, kTemporary = 4, kParameter = 5, kGlobal = 10;
  static constexpr int kVarying = 2, kUniform = 3;

  using Triple = std::array<float, 3>;

  // One symbol line: name, type, storage, space, constant index, detail, fields 7 to 12.
  struct Symbol {
    std::string name;
    int type = kFloat;
    int storage = kVariable;
    int space = -1;    // string index of the space name
    int constant = 0;  // index into the constants (point, float) or strings (string)
    int detail = kVarying;
    int field7 = 1;  // non-zero: a parameter may have a default
    int field8 = 0;
    int init_op = 0;  // field 9: operator number (from 1) that initialises the symbol
    int field10 = 0;
    int field11 = 0;
    int field12 = 0;
  };

  // Sections in file order; `header` is empty unless header() or replace() sets it.
  enum Section {
    header_line,
    definition,
    strings,
    constants,
    textures,
    symbols,
    arguments,
    operators
  };

  SloBuilder(std::string name, Type type);

  // Parameters, without a default or with one.
  SloBuilder& param_float(const std::string& name);
  SloBuilder& param_float(const std::string& name, float value);
  SloBuilder& param_color(const std::string& name);
  SloBuilder& param_color(const std::string& name, Triple rgb, const std::string& space = "rgb");
  SloBuilder& param_point(const std::string& name);
  SloBuilder& param_point(const std::string& name, Triple xyz, const std::string& space = "shader");
  SloBuilder& param_string(const std::string& name);
  SloBuilder& param_string(const std::string& name, const std::string& value);

  // Pieces. Each returns its index: strings, constants and symbols from 0, operators from 1.
  int string(const std::string& text);  // an equal string already there is reused
  int constant(float value);
  int symbol(const Symbol& symbol);
  int const_float(float value);                                   // a float constant symbol
  int const_string(const std::string& text);                      // a string constant symbol
  int op(const std::string& name, const std::vector<int>& args);  // args: symbol indices
  Symbol& symbol_at(int index) { return symbols_.at(static_cast<std::size_t>(index)); }
  int last_symbol() const { return static_cast<int>(symbols_.size()) - 1; }

  // "shader_obj <major>.<minor> 1 0" before the definition line.
  SloBuilder& header(int major = 3, int minor = 0);
  // The text of a section exactly as given (line ends included), in place of the built one.
  SloBuilder& replace(Section section, std::string text);

  std::string section_text(Section section) const;
  std::string text() const;

 private:
  struct Op {
    std::string name;
    int nargs;
    int first;
  };

  int add_param(const Symbol& symbol);

  std::string name_;
  Type type_;
  std::string header_;
  std::vector<std::string> strings_;
  std::vector<float> constants_;
  std::vector<Symbol> symbols_;
  std::vector<int> args_;
  std::vector<Op> ops_;
  std::array<std::string, 8> replaced_;
  std::array<bool, 8> is_replaced_{};
};

// A shader library holding the given compiled shaders (name, text): the header "SLOB" and the
// directory's offset, the members, then one directory entry per member (".slo", offset, name)
// and "SLOE".
std::string slo_library(const std::vector<std::pair<std::string, std::string>>& members);
