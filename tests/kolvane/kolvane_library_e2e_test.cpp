// Shaders of a shader library named as lib.shader with -a and -r: the library found beside the
// shaders as lib.slb, or under the file name that "/shaderlib/lib" gives in a rendermn.ini.
#include <gtest/gtest.h>

#include "kolvane/kolvane_e2e.h"

namespace {

using kv::crlf;
using kv::kBanner;

// Holds one surface and one light, so a test can tell members apart by type as well as by name. It
// has no member called nothere, which lets a test ask for a miss.
std::string library() {
  return slo_library({
      {"glossy", SloBuilder("glossy", SloBuilder::surface).param_float("Ks", 0.75f).text()},
      {"spotlight", SloBuilder("spotlight", SloBuilder::light)
                        .param_float("coneangle", 0.5f)
                        .param_point("to", {0, 0, 1})
                        .text()},
  });
}

// Each entry ends in a blank line, so expected catalogs are built by joining entries in the order
// they should appear.
const std::string kGlossy = crlf("(3 \"glossy\")\n(11 \"Ks\" \"0.75\")\n\n");
// The light's entry opens with type 1 where the surface has 3, and the point {0, 0, 1} becomes the
// single value "0,0,1".
const std::string kSpotlight =
    crlf("(1 \"spotlight\")\n(11 \"coneangle\" \"0.5\")\n(13 \"to\" \"0,0,1\")\n\n");

class KolvaneLibrary : public ::testing::Test, public kv::Workspace {};

TEST_F(KolvaneLibrary, MembersAddedFromTheLibraryBesideThem) {
  dir.write("extras.slb", library());
  dir.write("sub/more.slb", library());
  // The third name finds the library but no such member: the status becomes 2, yet the two members
  // before it still reach the catalog.
  const e2e::Result r =
      run({"-a", "extras.glossy", "-a", "sub\\more.spotlight", "-a", "extras.nothere"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, std::string(kBanner) +
                       "\tAdded `glossy' from .\\extras.glossy.slo\n"
                       "\tAdded `spotlight' from sub\\more.spotlight.slo\n"
                       "*** Error: couldn't read `.\\extras.nothere.slo'\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(file("shaders.txt"), kGlossy + kSpotlight);
}

TEST_F(KolvaneLibrary, MemberReplacesTheOldEntryOfItsShader) {
  dir.write("extras.slb", library());
  // The old glossy entry stands second and has Kd instead of Ks, so the result shows both that its
  // parameters are dropped and that the new entry moves ahead of plastic.
  dir.write("shaders.txt", crlf("(3 \"plastic\")\n\n(3 \"glossy\")\n(11 \"Kd\" \"1\")\n\n"));
  const e2e::Result r = run({"-r", "extras.glossy"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            std::string(kBanner) + "\tAdding/replacing `glossy' from .\\extras.glossy.slo\n");
  EXPECT_EQ(file("shaders.txt"), kGlossy + crlf("(3 \"plastic\")\n\n"));
}

// "/shaderlib/<lib>" names the library's file; without it the library is <lib>.slb along the
// shader path, which here does not exist.
TEST_F(KolvaneLibrary, ShaderlibKeyNamesTheLibraryFile) {
  // The comment line, the run of blanks before the file name and the blanks after it must not
  // disturb the mapping.
  const std::string ini = "# where the libraries are\n/shaderlib/extras   libs/collection.slb  \n";
  struct Case {
    std::string where;  // "local", "RMANCONFIG" or "none"
    bool found;
  };
  for (const Case& c : {Case{"local", true}, Case{"RMANCONFIG", true}, Case{"none", false}}) {
    // A fresh workspace for each case keeps a catalog or rendermn.ini from carrying over to the
    // next.
    kv::Workspace ws;
    ws.dir.write("libs/collection.slb", library());
    std::map<std::string, std::string> env;
    if (c.where == "local") ws.dir.write("rendermn.ini", ini);
    if (c.where == "RMANCONFIG") {
      // The library stays under dir, so the relative name in this ini cannot be taken from the
      // ini's own directory.
      ws.home.write("config/system.ini", ini);
      env["RMANCONFIG"] = ws.home / "config/system.ini";
    }
    const e2e::Result r = ws.run({"-r", "extras.spotlight", "-a", "extras.glossy"}, env);
    EXPECT_EQ(r.status, c.found ? 0 : 2) << c.where;
    if (c.found) {
      EXPECT_EQ(r.out, std::string(kBanner) +
                           "\tAdding/replacing `spotlight' from .\\extras.spotlight.slo\n"
                           "\tAdded `glossy' from .\\extras.glossy.slo\n")
          << c.where;
      // With no earlier entry to replace, -r simply adds spotlight.
      EXPECT_EQ(ws.file("shaders.txt"), kSpotlight + kGlossy) << c.where;
    } else {
      EXPECT_EQ(r.out, std::string(kBanner) +
                           "*** Error: couldn't read `.\\extras.spotlight.slo'\n"
                           "*** Error: couldn't read `.\\extras.glossy.slo'\n")
          << c.where;
      EXPECT_EQ(ws.file("shaders.txt"), "") << c.where;
    }
  }
}

}  // namespace
