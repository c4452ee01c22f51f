// Writes the example shader object files and the example shader library into a directory:
//
//   make_examples <dir>     writes <dir>/shaders/*.slo, <dir>/revised/plastic.slo,
//                           <dir>/extras.slb and <dir>/scene.rnd
//
// The files in examples/ were made with it; run it again after changing an example here.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "replay/rndbuilder.h"
#include "slo/slo_builder.h"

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

// A later build of plastic: a changed default and one parameter more, for replacing the
// catalogue's entry with -r.
std::string revised_plastic() {
  return SloBuilder("plastic", SloBuilder::surface)
      .param_float("Ka", 1)
      .param_float("Kd", 0.6f)
      .param_float("Ks", 0.4f)
      .param_float("roughness", 0.08f)
      .param_color("specularcolor", {1, 1, 1})
      .param_color("tint", {1, 0.95f, 0.9f})
      .param_string("texname")
      .text();
}

// A small replay file: the writer string, a 320 by 200 device and a scene that shows every record
// kind: a colour map, a clear in its colour 0, a framed panel, a star (the even-odd rule leaves
// its middle open), a colour range, a shaded and a flat continuous colour polygon, and a strip of
// the first 16 colours of the map as pixel packets.
std::string scene_rnd() {
  rnd::Device device;
  device.xdots = 320;
  device.ydots = 200;
  device.colors = 16;
  device.maxintensity = 63;
  device.shades = 16;
  device.pixel_height = 5;
  device.pixel_width = 6;
  device.unused = 0;
  rnd::File file{rnd::start_with_writer("kolvane examples", device), {}};
  const double sky[3] = {0.2, 0.6, 1.0};
  const double red[3] = {0.9, 0.2, 0.1};
  const double white[3] = {1, 1, 1};
  std::string strip;
  for (int i = 0; i < 16; ++i) strip += std::string(2, static_cast<char>(i));
  file.records = {
      rnd::cmap_begin(),
      rnd::cmap_entry(0, 4, 8, 20),
      rnd::cmap_entry(1, 63, 16, 8),
      rnd::cmap_entry(14, 63, 56, 16),
      rnd::cmap_end(),
      rnd::clear(),
      rnd::poly(0, 8, 15, {{10, 10}, {310, 10}, {310, 190}, {10, 190}}),
      rnd::poly(0, 14, 1, {{80, 20}, {109, 110}, {32, 54}, {128, 54}, {51, 110}}),
      rnd::crange(4, 0, 1, 1, 0.2, 0.6, 1.0, 0.2),
      rnd::cpoly(0x10, sky, sky, 1, {{150, 30}, {290, 40}, {280, 150}, {160, 120}},
                 {0, 0.5, 1, 0.25}),
      rnd::cpoly(0, red, white, 0.6, {{40, 130}, {130, 175}, {25, 180}}),
  };
  for (int y = 160; y < 166; ++y) {
    file.records.push_back(rnd::packet(150, y, 4, static_cast<int>(strip.size()), strip));
  }
  return file.bytes();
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
  for (const char* sub : {"shaders", "revised"}) {
    std::filesystem::create_directories(dir / sub, ec);
    if (ec) {
      std::fprintf(stderr, "make_examples: cannot create %s: %s\n", (dir / sub).c_str(),
                   ec.message().c_str());
      return 1;
    }
  }
  bool ok = true;
  for (const auto& [name, text] : shader_files())
    ok = write_file(dir / "shaders" / name, text) && ok;
  ok = write_file(dir / "revised" / "plastic.slo", revised_plastic()) && ok;
  ok = write_file(dir / "extras.slb", slo_library(library_members())) && ok;
  ok = write_file(dir / "scene.rnd", scene_rnd()) && ok;
  return ok ? 0 : 1;
}
