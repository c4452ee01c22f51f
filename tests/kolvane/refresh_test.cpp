// How a refresh tells a found shader from the old entry of its name: the old entry is held as its
// bytes where it was read in the writer's form, and the quick answer on those bytes (the writer's
// form of the found shader) must be same_entry's on the whole shader that the parser read.
#include "kolvane/refresh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/parser.h"
#include "kolvane/held_index.h"

namespace {

catalog::catalog_shader shader(int type, const char* name,
                               std::vector<catalog::catalog_param> parameters) {
  return {name, type, "x.slo", std::move(parameters)};
}

struct held_case {
  const char* what;
  std::string old_entry;  // the old catalog, one entry
  catalog::catalog_shader found;
  bool same;  // same_entry of the old shader and the found one
};

const std::string kWood = "(3 \"wood\")\r\n(11 \"Ka\" \"1\")\r\n(12 \"tint\" \"1,0.5,0\")\r\n\r\n";
const std::vector<catalog::catalog_param> kWoodParams = {{11, "Ka", "1"}, {12, "tint", "1,0.5,0"}};

std::vector<held_case> cases() {
  return {
      {"the same", kWood, shader(3, "wood", kWoodParams), true},
      {"LF line ends", "(3 \"wood\")\n(11 \"Ka\" \"1\")\n(12 \"tint\" \"1,0.5,0\")\n\n",
       shader(3, "wood", kWoodParams), true},
      {"another default", kWood, shader(3, "wood", {{11, "Ka", "2"}, {12, "tint", "1,0.5,0"}}),
       false},
      {"another parameter type", kWood,
       shader(3, "wood", {{11, "Ka", "1"}, {13, "tint", "1,0.5,0"}}), false},
      {"another shader type", kWood, shader(1, "wood", kWoodParams), false},
      {"a parameter more", kWood,
       shader(3, "wood", {{11, "Ka", "1"}, {12, "tint", "1,0.5,0"}, {11, "Kd", "1"}}), false},
      {"a parameter less", kWood, shader(3, "wood", {{11, "Ka", "1"}}), false},
      {"parameters swapped", kWood, shader(3, "wood", {{12, "tint", "1,0.5,0"}, {11, "Ka", "1"}}),
       false},
      {"no parameters", "(3 \"wood\")\r\n\r\n", shader(3, "wood", {}), true},
      // A default text that the catalog cannot hold is compared as the empty text it is written as.
      {"a dropped default", "(3 \"wood\")\r\n(14 \"map\" \"\")\r\n\r\n",
       shader(3, "wood", {{14, "map", "a\tb"}}), true},
      {"a default that cannot be stored against one that can",
       "(3 \"wood\")\r\n(14 \"map\" \"ab\")\r\n\r\n", shader(3, "wood", {{14, "map", "a\tb"}}),
       false},
      {"a parameter name that cannot be stored", "(3 \"wood\")\r\n(11 \"K a\" \"1\")\r\n\r\n",
       shader(3, "wood", {{11, "K a", "1"}}), false},
      // Not in the writer's form: held as the whole shader.
      {"loose form, the same", "( 3 \"wood\" )\r\n( 11 \"Ka\" \"1\" )\r\n\r\n",
       shader(3, "wood", {{11, "Ka", "1"}}), true},
      {"loose form, another default", "(3 \"wood\")\n(11  \"Ka\" \"1\")\n\n",
       shader(3, "wood", {{11, "Ka", "0"}}), false},
  };
}

// Reads the one entry of `text` as an update does and holds it as a refresh does; `parsed` is the
// whole shader that the parser made of it.
held_entry hold_old_entry(const std::string& text, catalog::catalog_shader& parsed) {
  run_state rs;
  rs.refresh = true;
  catalog::Parser parser;
  dos::File* in = dos::memopen(text, "rb");
  parser.set_input(in, catalog::input_bytes::untranslated);
  const catalog::Result<catalog::entry_read> read = parser.read_catalog_entry(rs.catalog);
  EXPECT_TRUE(read.ok() && *read == catalog::entry_read::entry) << read.status().ToString();
  EXPECT_EQ(parser.entry_status(), 0);
  parsed = *rs.catalog.current_shader();
  keep_old_entry(rs, nullptr);
  parser.set_input(nullptr);
  dos::fclose(in);
  return rs.held.back();
}

TEST(SameAsHeld, AnswersAsSameEntryOnTheWholeShader) {
  catalog::Writer writer;
  for (const held_case& c : cases()) {
    SCOPED_TRACE(c.what);
    catalog::catalog_shader parsed;
    const held_entry held = hold_old_entry(c.old_entry, parsed);
    EXPECT_EQ(same_entry(parsed, c.found), c.same);
    EXPECT_EQ(same_as_held(writer, held, c.found), c.same);
    // The whole shader read back from what is held is the parser's.
    const catalog::catalog_shader back = held_shader(held);
    EXPECT_TRUE(same_entry(back, parsed));
    EXPECT_EQ(back.parameters.size(), parsed.parameters.size());
  }
}

TEST(SameAsHeld, HoldsAnEntryInTheWritersFormAsItsBytesAlone) {
  catalog::catalog_shader parsed;
  const held_entry held = hold_old_entry(kWood, parsed);
  EXPECT_EQ(held.text, kWood);
  EXPECT_EQ(held.ends, catalog::line_end::crlf);
  EXPECT_EQ(held.shader.name, "wood");
  EXPECT_EQ(held.shader.type, 3);
  EXPECT_TRUE(held.shader.parameters.empty());
  // The quick answer is the one taken for an unchanged shader.
  catalog::Writer writer;
  EXPECT_TRUE(writer.writes_as(shader(3, "wood", kWoodParams), held.text, held.ends));

  const held_entry loose = hold_old_entry("( 3 \"wood\" )\n\n", parsed);
  EXPECT_TRUE(loose.text.empty());
  EXPECT_EQ(loose.shader.name, "wood");
}

}  // namespace

namespace {

// The index finds every name recorded, at its place, and no other, whether it grew or had room.
TEST(HeldIndex, FindsWhatWasRecordedAndNothingElse) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("sh" + std::to_string(i * 7));
  names.push_back("");
  names.push_back(std::string(128, 'x'));
  const auto name_at = [&names](std::size_t place) -> std::string_view { return names[place]; };
  for (const std::size_t room : {std::size_t{0}, names.size()}) {
    SCOPED_TRACE(room);
    held_index index;
    index.reserve(room);
    EXPECT_EQ(index.find("sh0", name_at), held_index::npos);
    for (std::size_t place = 0; place < names.size(); ++place) index.insert(place, name_at);
    for (std::size_t place = 0; place < names.size(); ++place) {
      ASSERT_EQ(index.find(names[place], name_at), place) << names[place];
    }
    for (const char* absent : {"sh1", "sh", "Sh7", "sh00", "x"}) {
      EXPECT_EQ(index.find(absent, name_at), held_index::npos) << absent;
    }
    index.clear();
    EXPECT_EQ(index.find("sh7", name_at), held_index::npos);
  }
}

}  // namespace
