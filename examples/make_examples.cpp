// Writes the example shader object files and the example shader library into a directory:
//
//   make_examples <dir>     writes <dir>/shaders/*.slo and <dir>/extras.slb
//
// The files in examples/ were made with it; run it again after changing a shader here.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "catalog/kolvane_e2e.h"
#include "support/slo_builder.h"

namespace {

// The shaders of examples/shaders/: one of each kind kolvane catalogues, parameters of every
// type with and without defaults, and an imager shader, which kolvane refuses.
std::vector<std::pair<std::string, std::string>> shader_files() {
  return {
      {"plastic.slo", SloBuilder("plastic", SloBuilder::surface)
                          .param_float("Ka", 1)
                          .param_float("Kd", 0.5f)
                          .param_float("Ks", 0.5f)
                          .param_float("roughness", 0.1f)
                          .param_color("specularcolor", {1, 1, 1})
                          .param_string("texname")
                          .text()},
      {"pointlight.slo", SloBuilder("pointlight", SloBuilder::light)
                             .param_float("intensity", 1)
                             .param_color("lightcolor", {1, 0.9f, 0.75f})
                             .param_point("from", {0, 0, 0})
                             .text()},
      {"dented.slo", SloBuilder("dented", SloBuilder::displacement)
                         .param_float("Km", 1)
                         .param_float("power")
                         .param_point("origin")
                         .param_string("mapname", "dents")
                         .text()},
      {"thickfog.slo", SloBuilder("thickfog", SloBuilder::volume)
                           .param_float("distance", 25)
                           .param_color("background")
                           .text()},
      {"vignette.slo",
       SloBuilder("vignette", SloBuilder::imager).param_float("falloff", 0.25f).text()},
  };
}

// The members of examples/extras.slb.
std::vector<std::pair<std::string, std::string>> library_members() {
  return {
      {"glossy", SloBuilder("glossy", SloBuilder::surface)
                     .param_float("Ks", 0.75f)
                     .param_float("sharpness", 0.05f)
                     .param_color("specularcolor", {1, 1, 1})
                     .param_string("envname", "studio")
                     .text()},
      {"spotlight", SloBuilder("spotlight", SloBuilder::light)
                        .param_float("intensity", 1)
                        .param_float("coneangle", 0.523599f)
                        .param_point("from", {0, 0, 0})
                        .param_point("to", {0, 0, 1})
                        .text()},
  };
}

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  if (!f) {
    std::fprintf(stderr, "make_examples: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples <dir>\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir / "shaders", ec);
  if (ec) {
    std::fprintf(stderr, "make_examples: cannot create %s: %s\n", (dir / "shaders").c_str(),
                 ec.message().c_str());
    return 1;
  }
  bool ok = true;
  for (const auto& [name, text] : shader_files())
    ok = write_file(dir / "shaders" / name, text) && ok;
  ok = write_file(dir / "extras.slb", kv::slo_library(library_members())) && ok;
  return ok ? 0 : 1;
}
