// The examples in examples/: they are what make_examples writes, and kolvane catalogues them as
// examples/README.md shows.
#include <filesystem>

#include <gtest/gtest.h>

#include "kolvane/kolvane_e2e.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

// Built from a compile-time source directory, so the tests find the examples from any working
// directory.
const fs::path kExamples = fs::path(KV_SOURCE_DIR) / "examples";

// Runs the generator into an empty directory and looks up each file it wrote among the committed
// ones. Files the generator does not write, such as the README, take no part.
TEST(KolvaneExamples, CommittedFilesAreWhatTheGeneratorWrites) {
  e2e::TempDir out;
  e2e::Options o;
  o.args = {out.path()};
  const e2e::Result r = e2e::run(MAKE_EXAMPLES, o);
  ASSERT_EQ(r.status, 0) << r.err;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out.path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // The path below the output directory is the key that finds the committed counterpart,
    // subdirectories included.
    const fs::path relative = fs::relative(entry.path(), out.path());
    EXPECT_EQ(e2e::read_file(kExamples / relative), e2e::read_file(entry.path())) << relative;
  }
  // Without this count the loop would pass if the generator wrote nothing. It has to change along
  // with the number of generated files.
  EXPECT_EQ(files, 8u);
}

// Two runs share one workspace: the first creates the catalog from a directory, the second adds to
// it. Working on copies keeps shaders.txt out of the source tree.
TEST(KolvaneExamples, CatalogueOfTheExamples) {
  kv::Workspace ws;
  fs::copy(kExamples / "shaders", fs::path(ws.dir.path()) / "shaders");
  fs::copy(kExamples / "extras.slb", fs::path(ws.dir.path()) / "extras.slb");
  const e2e::Result created = ws.run({"shaders"});
  EXPECT_EQ(created.status, 2);  // the imager shader is refused
  EXPECT_EQ(created.err, "***\tIllegal shader type `imager' from vignette.slo (ignored)\n");
  // No extras.glossy.slo is copied in: the argument joins the library's name and a shader's name,
  // and the shader comes out of extras.slb. The messages still show it as a .slo file in the
  // current directory.
  const e2e::Result added = ws.run({"-a", "extras.glossy", "-a", "extras.spotlight"});
  EXPECT_EQ(added.status, 0);
  EXPECT_EQ(added.out, std::string(kv::kBanner) +
                           "\tAdded `glossy' from .\\extras.glossy.slo\n"
                           "\tAdded `spotlight' from .\\extras.spotlight.slo\n");
  EXPECT_EQ(ws.file("shaders.txt"), kv::crlf("(2 \"dented\")\n"
                                             "(11 \"Km\" \"1\")\n"
                                             "(11 \"power\" \"\")\n"
                                             "(13 \"origin\" \"\")\n"
                                             "(14 \"mapname\" \"dents\")\n"
                                             "\n"
                                             "(3 \"plastic\")\n"
                                             "(11 \"Ka\" \"1\")\n"
                                             "(11 \"Kd\" \"0.5\")\n"
                                             "(11 \"Ks\" \"0.5\")\n"
                                             "(11 \"roughness\" \"0.1\")\n"
                                             "(12 \"specularcolor\" \"1,1,1\")\n"
                                             "(14 \"texname\" \"\")\n"
                                             "\n"
                                             "(1 \"pointlight\")\n"
                                             "(11 \"intensity\" \"1\")\n"
                                             "(12 \"lightcolor\" \"1,0.9,0.75\")\n"
                                             "(13 \"from\" \"0,0,0\")\n"
                                             "\n"
                                             "(4 \"thickfog\")\n"
                                             "(11 \"distance\" \"25\")\n"
                                             "(12 \"background\" \"\")\n"
                                             "\n"
                                             "(3 \"glossy\")\n"
                                             "(11 \"Ks\" \"0.75\")\n"
                                             "(11 \"sharpness\" \"0.05\")\n"
                                             "(12 \"specularcolor\" \"1,1,1\")\n"
                                             "(14 \"envname\" \"studio\")\n"
                                             "\n"
                                             "(1 \"spotlight\")\n"
                                             "(11 \"intensity\" \"1\")\n"
                                             "(11 \"coneangle\" \"0.523599\")\n"
                                             "(13 \"from\" \"0,0,0\")\n"
                                             "(13 \"to\" \"0,0,1\")\n"
                                             "\n"));
}

}  // namespace
