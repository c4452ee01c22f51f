/*
 * Assembles a shader object from tables that refer to each other by index: symbols point to
 * strings, constants and operators, and operators to runs of the argument table. A parameter with
 * a default is added first, then its constants, then the operator that takes them all, whose
 * number is written back into the parameter's symbol. Nothing is formatted until text() or
 * section_text() is called, so symbols can still be changed up to then. slo_library() packs
 * finished texts into one library and computes their offsets.
 */
#include "slo/slo_builder.h"

#include <cstdio>
#include <utility>

namespace {

std::string format_float(float value) {
  char buf[32];
  // Nine significant digits are enough for every finite float to read back as the same value; 0.1f
  // is written as 0.100000001.
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
  return buf;
}

}  // namespace

SloBuilder::SloBuilder(std::string name, Type type) : name_(std::move(name)), type_(type) {}

int SloBuilder::add_param(const Symbol& symbol) {
  // Works on a copy, so storage and detail are forced to those of a uniform parameter whatever the
  // caller passed.
  Symbol s = symbol;
  s.storage = kParameter;
  s.detail = kUniform;
  return this->symbol(s);
}

SloBuilder& SloBuilder::param_float(const std::string& name) {
  add_param({.name = name, .type = kFloat});
  return *this;
}

SloBuilder& SloBuilder::param_float(const std::string& name, float value) {
  const int p = add_param({.name = name, .type = kFloat});
  // The right side adds a symbol and may move the whole vector. Since C++17 it is evaluated before
  // the left side, so symbol_at(p) refers to the vector after that growth. In an empty builder the
  // parameter is symbol 0, the constant symbol 1, the arguments are 0 and 1, and init_op becomes
  // 1.
  symbol_at(p).init_op = op("_assign", {p, const_float(value)});
  return *this;
}

SloBuilder& SloBuilder::param_color(const std::string& name) {
  add_param({.name = name, .type = kColor, .space = string("rgb")});
  return *this;
}

SloBuilder& SloBuilder::param_color(const std::string& name, Triple rgb, const std::string& space) {
  const int p = add_param({.name = name, .type = kColor, .space = string(space)});
  const int r = const_float(rgb[0]);
  const int g = const_float(rgb[1]);
  const int b = const_float(rgb[2]);
  // Four arguments, the parameter first: slo_finddefaults takes three separate components only
  // from an operator with at least four.
  symbol_at(p).init_op = op("_color", {p, r, g, b});
  return *this;
}

SloBuilder& SloBuilder::param_point(const std::string& name) {
  add_param({.name = name, .type = kPoint, .space = string("shader")});
  return *this;
}

SloBuilder& SloBuilder::param_point(const std::string& name, Triple xyz, const std::string& space) {
  const int p = add_param({.name = name, .type = kPoint, .space = string(space)});
  // The space name is the second argument, so the coordinates start at the third. It shares its
  // string table entry with the symbol's space field, because string() reuses equal texts.
  const int s = const_string(space);
  const int x = const_float(xyz[0]);
  const int y = const_float(xyz[1]);
  const int z = const_float(xyz[2]);
  symbol_at(p).init_op = op("_pointtransform", {p, s, x, y, z});
  return *this;
}

SloBuilder& SloBuilder::param_string(const std::string& name) {
  add_param({.name = name, .type = kString});
  return *this;
}

SloBuilder& SloBuilder::param_string(const std::string& name, const std::string& value) {
  const int p = add_param({.name = name, .type = kString});
  symbol_at(p).init_op = op("_assign", {p, const_string(value)});
  return *this;
}

int SloBuilder::string(const std::string& text) {
  for (std::size_t i = 0; i < strings_.size(); ++i) {
    if (strings_[i] == text) return static_cast<int>(i);
  }
  strings_.push_back(text);
  return static_cast<int>(strings_.size()) - 1;
}

int SloBuilder::constant(float value) {
  constants_.push_back(value);
  return static_cast<int>(constants_.size()) - 1;
}

int SloBuilder::symbol(const Symbol& symbol) {
  symbols_.push_back(symbol);
  return static_cast<int>(symbols_.size()) - 1;
}

int SloBuilder::const_float(float value) {
  // The size is read before the symbol is appended, so the number in the name is the symbol's own
  // index: the symbol at index 3 is "_c3".
  return symbol({.name = "_c" + std::to_string(symbols_.size()),
                 .type = kFloat,
                 .storage = kConstant,
                 .constant = constant(value),
                 .detail = kUniform,
                 .field7 = 0});
}

int SloBuilder::const_string(const std::string& text) {
  return symbol({.name = "_s" + std::to_string(symbols_.size()),
                 .type = kString,
                 .storage = kConstant,
                 .constant = string(text),
                 .detail = kUniform,
                 .field7 = 0});
}

int SloBuilder::op(const std::string& name, const std::vector<int>& args) {
  // The start of the run is taken before the arguments are appended. Two operators of 2 and 4
  // arguments start at 0 and 2 and get the numbers 1 and 2; numbering starts at 1 because an
  // init_op of 0 means no operator.
  ops_.push_back({name, static_cast<int>(args.size()), static_cast<int>(args_.size())});
  args_.insert(args_.end(), args.begin(), args.end());
  return static_cast<int>(ops_.size());
}

SloBuilder& SloBuilder::header(int major, int minor) {
  header_ = "shader_obj " + std::to_string(major) + "." + std::to_string(minor) + " 1 0\n";
  return *this;
}

SloBuilder& SloBuilder::replace(Section section, std::string text) {
  replaced_[section] = std::move(text);
  is_replaced_[section] = true;
  return *this;
}

std::string SloBuilder::section_text(Section section) const {
  // A replacement changes its own section only: the definition line still counts the symbols and
  // operators that were added.
  if (is_replaced_[section]) return replaced_[section];
  std::string out;
  switch (section) {
    case header_line:
      return header_;
    case definition: {
      // name, storage symbols, 0, 0, 0, operators, five zeros, type
      out = name_ + " " + std::to_string(symbols_.size()) + " 0 0 0 " +
            std::to_string(ops_.size()) + " 0 0 0 0 0";
      if (type_ != untyped) {
        out += ' ';
        out += std::to_string(type_);
      }
      return out + "\n";
    }
    case strings: {
      std::size_t chars = 0;
      // One extra character is counted per string for its line end: "rgb" and "shader" give 4 + 7,
      // so the line reads "2 11".
      for (const std::string& s : strings_) chars += s.size() + 1;
      out = std::to_string(strings_.size()) + " " + std::to_string(chars) + "\n";
      for (const std::string& s : strings_) out += s + "\n";
      return out;
    }
    case constants:
      out = std::to_string(constants_.size()) + "\n";
      for (float c : constants_) out += format_float(c) + "\n";
      return out;
    case textures:
      return "0\n";
    case symbols:
      out = std::to_string(symbols_.size()) + "\n";
      for (const Symbol& s : symbols_) {
        out += s.name;
        for (int v : {s.type, s.storage, s.space, s.constant, s.detail, s.field7, s.field8,
                      s.init_op, s.field10, s.field11, s.field12}) {
          out += ' ';
          out += std::to_string(v);
        }
        out += "\n";
      }
      return out;
    case arguments:
      out = std::to_string(args_.size()) + "\n";
      if (!args_.empty()) {
        for (std::size_t i = 0; i < args_.size(); ++i) {
          if (i != 0) out += ' ';
          out += std::to_string(args_[i]);
        }
        out += "\n";
      }
      return out;
    // This section has no count line of its own; the number of operators stands in the definition
    // line.
    case operators:
      for (const Op& o : ops_) {
        out += o.name + "\t" + std::to_string(o.nargs) + " " + std::to_string(o.first) + "\n";
      }
      return out;
  }
  return out;
}

std::string SloBuilder::text() const {
  std::string out;
  for (Section s :
       {header_line, definition, strings, constants, textures, symbols, arguments, operators}) {
    out += section_text(s);
  }
  return out;
}

std::string slo_library(const std::vector<std::pair<std::string, std::string>>& members) {
  auto hex8 = [](std::size_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08zx", v);
    return std::string(buf);
  };
  // "SLOB", eight hex digits and a line end make 13 bytes, so the first member starts at 0000000d.
  const std::size_t header = 4 + 8 + 1;
  std::string body;
  std::string directory;
  for (const auto& [name, text] : members) {
    // The offset is taken before the member is appended. With members of 100 and 50 bytes the
    // entries say 0000000d and 00000071, and the header gives 000000a3 for the directory.
    directory += ".slo" + hex8(header + body.size()) + name + "\n";
    body += text;
  }
  return "SLOB" + hex8(header + body.size()) + "\n" + body + directory + "SLOE\n";
}
