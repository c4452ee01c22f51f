// The lists of an update: which old entries -x deletes and which -r replaces.
#include "kolvane/update.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A failed ASSERT here returns from this helper alone; the calling test still goes on.
void begin(catalog::Catalog& catalog, const char* name) {
  const catalog::Result<bool> made = catalog.begin_shader(3, name, "shaders.txt");
  ASSERT_TRUE(made.ok() && *made) << made.status().ToString();
}

TEST(InDelList, StrikesOnlyTheFirstOfTwoEqualNodes) {
  catalog::Catalog catalog;
  // Successive calls take the list from matte, bump, bump to matte, null, bump and then to matte,
  // null, null, returning 1, 1 and 0. The shader stays current throughout, so one begin serves all
  // three calls.
  std::vector<std::optional<std::string>> del{"matte", "bump", "bump"};
  begin(catalog, "bump");
  EXPECT_EQ(in_del_list(catalog, del), 1);
  EXPECT_EQ(del[0], "matte");
  EXPECT_EQ(del[1], std::nullopt);
  EXPECT_EQ(del[2], "bump");
  EXPECT_EQ(catalog.current_shader_name(), "bump");  // the caller discards it
  EXPECT_EQ(in_del_list(catalog, del), 1);           // struck nodes are passed over
  EXPECT_EQ(del[2], std::nullopt);
  EXPECT_EQ(in_del_list(catalog, del), 0);
  catalog.discard_current_shader();

  begin(catalog, "Bump");  // case matters
  std::vector<std::optional<std::string>> del2{"bump"};
  EXPECT_EQ(in_del_list(catalog, del2), 0);
  EXPECT_EQ(del2[0], "bump");
  catalog.discard_current_shader();

  EXPECT_EQ(in_del_list(catalog, del2), 0);  // no current shader
}

TEST(InRepList, StrikesAndDiscards) {
  catalog::Catalog catalog;
  // The first node named bump is struck, with its dir left in place; the second one stays for a
  // later match.
  std::vector<slo_file_entry> rep{{".", "wood"}, {"D:", "bump"}, {".", "bump"}};
  begin(catalog, "bump");
  EXPECT_EQ(in_rep_list(catalog, rep), 1);
  EXPECT_EQ(catalog.current_shader(), nullptr);
  EXPECT_EQ(rep[0].name, "wood");
  EXPECT_EQ(rep[1].name, std::nullopt);
  EXPECT_EQ(rep[1].dir, "D:");
  EXPECT_EQ(rep[2].name, "bump");

  // No node is named matte, so the shader stays current; a match would have discarded it.
  begin(catalog, "matte");
  EXPECT_EQ(in_rep_list(catalog, rep), 0);
  EXPECT_EQ(catalog.current_shader_name(), "matte");
}

}  // namespace
