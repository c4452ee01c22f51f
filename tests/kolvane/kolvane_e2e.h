// Helpers shared by kolvane's end-to-end tests: the shaders that several tests use and a
// workspace to run kolvane in.
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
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

// A shader of every type in turn (by `seed`), with a parameter of each catalog type whose
// default follows from `seed`, and `extra` more scalar parameters that make its entry longer.
inline std::string varied_slo(const std::string& name, int seed, int extra) {
  static constexpr SloBuilder::Type kTypes[] = {SloBuilder::surface, SloBuilder::light,
                                                SloBuilder::displacement, SloBuilder::volume};
  SloBuilder b(name, kTypes[seed % 4]);
  b.param_float("Ka", 0.25f * static_cast<float>(seed))
      .param_color("tint", {1, 0.5f, 0.125f * static_cast<float>(seed % 8)})
      .param_point("origin", {0, 0, static_cast<float>(seed)})
      .param_string("texname", "tex" + std::to_string(seed));
  for (int p = 0; p < extra; ++p) {
    b.param_float("p" + std::to_string(p), static_cast<float>(p + seed) / 4);
  }
  return b.text();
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

// The catalog entry of a shader without parameters, as a run writes it.
inline std::string entry(const std::string& name, int type = 3) {
  return crlf("(" + std::to_string(type) + " \"" + name + "\")\n\n");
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

// Holds a run of kolvane where it opens the file `name` (any directory): env() gives the
// variables that preload the pause library; reached() waits until a run got there; resume()
// lets it go on. The files it uses live in a directory of their own.
class Pause {
 public:
  explicit Pause(std::string name) : name_(std::move(name)) {}

  std::map<std::string, std::string> env() const {
    return {{"LD_PRELOAD", KV_PAUSE_SHIM},
            {"ASAN_OPTIONS", "verify_asan_link_order=0"},
            {"KV_PAUSE_OPEN", name_},
            {"KV_PAUSE_MARK", marks_ / "reached"},
            {"KV_PAUSE_GO", marks_ / "go"}};
  }

  bool reached(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!marks_.exists("reached")) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  void resume() const { marks_.write("go", ""); }

  // Ready for another run to be held.
  void reset() const {
    std::remove((marks_ / "reached").c_str());
    std::remove((marks_ / "go").c_str());
  }

 private:
  std::string name_;
  e2e::TempDir marks_;
};

}  // namespace kv
