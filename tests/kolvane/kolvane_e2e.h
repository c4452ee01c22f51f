// Helpers shared by kolvane's end-to-end tests: the shaders that several tests use and a
// workspace to run kolvane in.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "slo/slo_builder.h"
#include "support/e2e.h"

namespace kv {

// A surface shader with a parameter of every catalog type, each with a default.
inline std::string plastic_slo(const std::string& name = "plastic") {
  return SloBuilder(name, SloBuilder::surface)
      .param_float("Ks", 0.5f)
      .param_color("specularcolor", {1, 0.5f, 0.25f})
      .param_point("from", {0, 0, 1})
      .param_string("texname", "wood")
      .text();
}

// A shader with no parameters.
inline std::string bare_slo(const std::string& name, SloBuilder::Type type = SloBuilder::surface) {
  return SloBuilder(name, type).text();
}

// The text with every line feed written as CR LF, as a text stream writes it.
inline std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The banner every run prints first.
inline constexpr char kBanner[] = "KOLVANE 1.0 (1/14/91)\n";

// A working directory for kolvane and a home of its own. The child's environment holds HOME
// (an empty directory, so no stray "rendermn.ini" is read), RMANCONFIG naming a file that does
// not exist (so neither the fixed location nor PATH is searched for a system file), and what
// the test adds; a local "rendermn.ini" in the working directory is still read.
class Workspace {
 public:
  e2e::TempDir dir;
  e2e::TempDir home;

  std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> e = {{"HOME", home.path()},
                                            {"RMANCONFIG", home / "none.ini"}};
    for (auto& [k, v] : extra) e[k] = v;
    return e;
  }

  e2e::Options options(std::vector<std::string> args,
                       std::map<std::string, std::string> extra = {}) const {
    e2e::Options o;
    o.args = std::move(args);
    o.cwd = dir.path();
    o.env = env(std::move(extra));
    return o;
  }

  e2e::Result run(std::vector<std::string> args,
                  std::map<std::string, std::string> extra = {}) const {
    return e2e::run(e2e::kolvane_path(), options(std::move(args), std::move(extra)));
  }

  // The bytes of a file of the working directory, or "(absent)".
  std::string file(const std::string& name) const { return dir.read(name).value_or("(absent)"); }
};

}  // namespace kv
