// The catalog model: type ranges, name rules, slots, the bucket's order and its duplicate and
// replace rules, and the type-code mapping.
#include <optional>
#include <string>
#include <vector>

#include "model_test_support.h"

namespace {

using catalog::kBucketSlots;
using catalog::on_duplicate;
using catalog_testing::catalog_shader;
using catalog_testing::IsCorrupt;
using catalog_testing::IsOk;
using catalog_testing::Made;
using catalog_testing::Warnings;

// Gives each test a new catalog with an empty bucket, wired to a warning collector. The helpers
// below cover the usual round of begin, add to the bucket and discard.
class ModelTest : public testing::Test {
 protected:
  // Copies the names out of the chain of one slot in chain order, so that a whole order can be
  // compared with one list.
  std::vector<std::string> chain_names(int slot) const {
    std::vector<std::string> names;
    for (const catalog_shader& s : catalog_.bucket_chain(slot)) names.push_back(s.name);
    return names;
  }

  // Begins a shader and inserts it; gives add_to_bucket's answer (the shader is then written
  // off: discarded whether inserted or not, as write_current_shader would leave it).
  std::optional<std::string> insert(int type, const std::string& name, const std::string& source,
                                    on_duplicate rule = on_duplicate::keep) {
    // EXPECT and not ASSERT, because the ASSERT macros of googletest return without a value and so
    // compile only in functions that return void.
    EXPECT_TRUE(Made(catalog_.begin_shader(type, name, source)));
    catalog::Result<std::optional<std::string>> answer = catalog_.add_to_bucket(rule);
    EXPECT_TRUE(IsOk(answer.status()));
    // Without this the next begin_shader would be refused with duplicate_current, since a shader
    // stays current after add_to_bucket whether it went in or not.
    catalog_.discard_current_shader();
    return *answer;
  }

  // Declared before catalog_, which is given its address: members are built in this order and
  // destroyed in reverse, so the collector outlives the catalog that reports to it.
  Warnings warnings_;
  catalog::Catalog catalog_{&warnings_};
};

// Types 1 to 5 begin a shader. Any other type tried here is passed over and is no error: the
// status is ok, the value is false, one warning is reported and no shader becomes current.
TEST_F(ModelTest, ShaderTypeRange) {
  struct row {
    int type;
    bool made;
  };
  for (const row& r : std::vector<row>{{-1, false},
                                       {0, false},
                                       {1, true},
                                       {2, true},
                                       {3, true},
                                       {4, true},
                                       {5, true},
                                       {6, false},
                                       {11, false},
                                       {70000, false}}) {
    SCOPED_TRACE(r.type);
    const catalog::Result<bool> made = catalog_.begin_shader(r.type, "plastic", "src.slo");
    ASSERT_TRUE(IsOk(made.status()));
    EXPECT_EQ(*made, r.made);
    if (r.made) {
      // take() has to empty the collector as well as return its text: the row for type 1 expects
      // nothing although the row for type 0 before it has warned.
      EXPECT_EQ(warnings_.take(), "");
      ASSERT_NE(catalog_.current_shader(), nullptr);
      EXPECT_EQ(catalog_.current_shader()->type, r.type);
      EXPECT_EQ(catalog_.current_shader()->source, "src.slo");
      EXPECT_TRUE(catalog_.current_shader()->parameters.empty());
    } else {
      EXPECT_EQ(warnings_.take(), "***\tShader type \"" + std::to_string(r.type) +
                                      "\" from `src.slo' is out of range (ignored).\n");
      EXPECT_EQ(catalog_.current_shader(), nullptr);
    }
    // Needed after a made shader so that the next row can begin one; after a skipped type there is
    // nothing current and the call does nothing.
    catalog_.discard_current_shader();
  }
}

// Type 9 would be reported if there were a collector. Without one the answer is the same, an ok
// status with false, and only the message is lost.
TEST_F(ModelTest, WarningsWithoutAReporterAreDropped) {
  catalog::Catalog quiet;
  const catalog::Result<bool> made = quiet.begin_shader(9, "plastic", "src.slo");
  ASSERT_TRUE(IsOk(made.status()));
  EXPECT_FALSE(*made);
  EXPECT_EQ(quiet.current_shader(), nullptr);
}

// Parameter types 11 to 15 are accepted. Unlike a shader type out of range, a wrong parameter type
// is an error and not a warning; the shader stays current and gains no parameter.
TEST_F(ModelTest, ParameterTypeRange) {
  for (int type : {11, 12, 13, 14, 15}) {
    ASSERT_TRUE(Made(catalog_.begin_shader(3, "s", "src")));
    EXPECT_TRUE(IsOk(catalog_.add_parameter(type, "Ka", "1")));
    ASSERT_EQ(catalog_.current_shader()->parameters.size(), 1u);
    EXPECT_EQ(catalog_.current_shader()->parameters[0].type, type);
    catalog_.discard_current_shader();
  }
  for (int type : {0, 10, 16, 100}) {
    ASSERT_TRUE(Made(catalog_.begin_shader(3, "s", "src")));
    EXPECT_TRUE(IsCorrupt(catalog_.add_parameter(type, "Ka", "1"),
                          "Nonexistant parameter type \"" + std::to_string(type) + "\""));
    EXPECT_TRUE(catalog_.current_shader()->parameters.empty());
    catalog_.discard_current_shader();
  }
}

// The same two strings are used again for the second parameter and cleared before the checks, so a
// catalog that kept views of its arguments would show the later texts or none. An empty default
// text is stored as a parameter like any other.
TEST_F(ModelTest, ParametersKeepTheirOrderAndCopies) {
  ASSERT_TRUE(Made(catalog_.begin_shader(3, "glossy", "glossy.slo")));
  std::string name = "Ks";
  std::string text = "0.5";
  ASSERT_TRUE(IsOk(catalog_.add_parameter(11, name, text)));
  name = "specularcolor";
  text = "1,1,1";
  ASSERT_TRUE(IsOk(catalog_.add_parameter(12, name, text)));
  ASSERT_TRUE(IsOk(catalog_.add_parameter(14, "texname", "")));
  name.clear();
  text.clear();
  const catalog_shader* s = catalog_.current_shader();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->parameters.size(), 3u);
  EXPECT_EQ(s->parameters[0].name, "Ks");
  EXPECT_EQ(s->parameters[0].default_text, "0.5");
  EXPECT_EQ(s->parameters[1].name, "specularcolor");
  EXPECT_EQ(s->parameters[1].default_text, "1,1,1");
  EXPECT_EQ(s->parameters[2].type, 14);
  EXPECT_EQ(s->parameters[2].default_text, "");
}

// 128 characters is the longest name for shaders and parameters alike; 129 is refused, and the
// message gives the length found.
TEST_F(ModelTest, NameLengths) {
  const std::string n128(128, 'a');
  const std::string n129(129, 'a');
  ASSERT_TRUE(Made(catalog_.begin_shader(3, n128, "src")));
  ASSERT_TRUE(IsOk(catalog_.add_parameter(11, n128, "")));
  EXPECT_EQ(catalog_.current_shader_name(), n128);
  EXPECT_EQ(catalog_.current_shader()->parameters[0].name, n128);

  EXPECT_TRUE(IsCorrupt(catalog_.add_parameter(11, n129, ""),
                        "the parameter name has too many characters (129)"));
  // The refused parameter has left the shader current, so it must go before the next begin_shader;
  // otherwise the null check at the end would find this shader.
  catalog_.discard_current_shader();

  EXPECT_TRUE(IsCorrupt(catalog_.begin_shader(3, n129, "src").status(),
                        "the shader name has too many characters (129)"));
  EXPECT_EQ(catalog_.current_shader(), nullptr);
}

// An empty name is an error for a shader and for a parameter, each with its own message, though
// the types passed here are valid.
TEST_F(ModelTest, EmptyNames) {
  EXPECT_TRUE(
      IsCorrupt(catalog_.begin_shader(3, "", "src").status(), "\"\" is an illegal shader name"));

  ASSERT_TRUE(Made(catalog_.begin_shader(3, "s", "src")));
  EXPECT_TRUE(IsCorrupt(catalog_.add_parameter(11, "", "x"), "\"\" is an illegal parameter name"));
}

// Type 9 alone would give an ok status and a warning. With an empty name as well, the name error
// comes back and nothing is reported, which shows that the name is checked first.
TEST_F(ModelTest, NameIsCheckedBeforeType) {
  EXPECT_TRUE(
      IsCorrupt(catalog_.begin_shader(9, "", "src").status(), "\"\" is an illegal shader name"));
  EXPECT_EQ(warnings_.text(), "");
}

// With no shader begun, adding a parameter or filling the bucket is an error, while discarding
// does nothing and the current name reads as empty. None of these calls reports a warning.
TEST_F(ModelTest, OperationsWithoutCurrentShader) {
  EXPECT_TRUE(IsCorrupt(catalog_.add_parameter(11, "Ka", "1"),
                        "attempted to add a parameter to empty shader"));
  EXPECT_TRUE(IsCorrupt(catalog_.add_to_bucket(on_duplicate::keep).status(),
                        "attempted to add an empty shader to the bucket"));
  catalog_.discard_current_shader();
  EXPECT_EQ(catalog_.current_shader_name(), "");
  EXPECT_EQ(warnings_.text(), "");
}

// A begin while another shader is current is refused with a code of its own and leaves the first
// one in place, so callers must discard between two shaders.
TEST_F(ModelTest, SecondCurrentShaderIsRefused) {
  ASSERT_TRUE(Made(catalog_.begin_shader(3, "a", "src")));
  const catalog::Result<bool> second = catalog_.begin_shader(3, "b", "src");
  EXPECT_EQ(second.status().code(), catalog::Status::Code::duplicate_current);
  EXPECT_EQ(catalog_.current_shader_name(), "a");
}

// Tries every byte but zero as a first character. Letters of either case share slots 0 to 25,
// digits take 26 to 35, "_" is 36 and "-" is 37: "w" gives 119 - 97 = 22 and "7" gives 26 + 7 =
// 33. Other bytes, those above 127 included, are errors that quote the byte.
TEST_F(ModelTest, BucketSlots) {
  for (int c = 1; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    int expected = -1;
    if (c >= 'a' && c <= 'z') expected = c - 'a';
    if (c >= 'A' && c <= 'Z') expected = c - 'A';
    if (c >= '0' && c <= '9') expected = 26 + c - '0';
    if (c == '_') expected = 36;
    if (c == '-') expected = 37;
    SCOPED_TRACE(c);
    const catalog::Result<int> slot = catalog::bucket_slot(ch);
    if (expected >= 0) {
      ASSERT_TRUE(IsOk(slot.status()));
      EXPECT_EQ(*slot, expected);
    } else {
      EXPECT_TRUE(IsCorrupt(slot.status(), std::string("bad character found (") + ch + ")"));
    }
  }
}

// begin_shader and add_parameter take a name with such a first character; the error comes only
// when add_to_bucket looks for its slot.
TEST_F(ModelTest, FirstCharacterOutsideTheSlotsIsFatalOnlyInTheBucket) {
  for (const char* name : {"+plus", ".dot"}) {
    ASSERT_TRUE(Made(catalog_.begin_shader(3, name, "src")));
    ASSERT_TRUE(IsOk(catalog_.add_parameter(11, "Ka", "1")));
    EXPECT_TRUE(IsCorrupt(catalog_.add_to_bucket(on_duplicate::keep).status(),
                          std::string("bad character found (") + name[0] + ")"));
    catalog_.discard_current_shader();
  }
  // The failed insertions must leave nothing behind in any slot.
  for (int slot = 0; slot < kBucketSlots; ++slot) EXPECT_TRUE(catalog_.bucket_chain(slot).empty());
}

// The slot ignores case but the comparison of names does not, so these two are no duplicates. "W"
// (0x57) sorts before "w" (0x77) although it was inserted later.
TEST_F(ModelTest, WoodAndwoodShareSlot22InByteOrder) {
  EXPECT_EQ(insert(3, "wood", "b.slo"), std::nullopt);
  EXPECT_EQ(insert(3, "Wood", "a.slo"), std::nullopt);
  EXPECT_EQ(chain_names(22), (std::vector<std::string>{"Wood", "wood"}));
  for (int slot = 0; slot < kBucketSlots; ++slot) {
    if (slot != 22) {
      EXPECT_TRUE(catalog_.bucket_chain(slot).empty()) << slot;
    }
  }
}

// A name that is the start of another comes first, and bytes compare as unsigned: 0xe9 after "b"
// sorts behind "bz". Compared as signed chars it would be negative and come before "b2".
TEST_F(ModelTest, ChainOrderIsByteWise) {
  for (const char* name : {"ba", "b\xe9", "bA", "B", "b2", "b", "bz", "B_"}) {
    EXPECT_EQ(insert(3, name, "src"), std::nullopt) << name;
  }
  EXPECT_EQ(chain_names(1),
            (std::vector<std::string>{"B", "B_", "b", "b2", "bA", "ba", "bz", "b\xe9"}));
}

// Under keep the answer is the source of the entry already stored, which tells the caller where
// the first shader came from. The entry keeps its type 3 and its source.
TEST_F(ModelTest, DuplicateWithoutReplaceLeavesTheBucket) {
  EXPECT_EQ(insert(3, "bump", "first.slo"), std::nullopt);
  ASSERT_TRUE(Made(catalog_.begin_shader(2, "bump", "second.slo")));
  const catalog::Result<std::optional<std::string>> answer =
      catalog_.add_to_bucket(on_duplicate::keep);
  ASSERT_TRUE(IsOk(answer.status()));
  EXPECT_EQ(*answer, "first.slo");
  EXPECT_EQ(catalog_.current_shader_name(), "bump");  // not inserted: the caller discards it
  catalog_.discard_current_shader();
  const auto chain = catalog_.bucket_chain(1);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].type, 3);
  EXPECT_EQ(chain[0].source, "first.slo");
}

// Under replace the answer is the new source, not the one replaced, and the entry is changed in
// place, so slot 1 still holds one shader. "a" and "c" go to slots 0 and 2.
TEST_F(ModelTest, DuplicateWithReplaceTakesTypeAndSource) {
  EXPECT_EQ(insert(3, "a", "a.slo"), std::nullopt);
  EXPECT_EQ(insert(3, "bump", "first.slo"), std::nullopt);
  EXPECT_EQ(insert(3, "c", "c.slo"), std::nullopt);
  EXPECT_EQ(insert(2, "bump", "second.slo", on_duplicate::replace), "second.slo");
  const auto chain = catalog_.bucket_chain(1);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].name, "bump");
  EXPECT_EQ(chain[0].type, 2);
  EXPECT_EQ(chain[0].source, "second.slo");
  // A second shader of the same name without replace now meets the new source.
  EXPECT_EQ(insert(1, "bump", "third.slo"), "second.slo");
}

// An answer of nullopt means inserted. The shader then remains current with its parameters, so a
// caller can still write it out, and the bucket entry outlives the discard.
TEST_F(ModelTest, InsertedShaderStaysCurrent) {
  ASSERT_TRUE(Made(catalog_.begin_shader(3, "glossy", "glossy.slo")));
  ASSERT_TRUE(IsOk(catalog_.add_parameter(11, "Ks", "0.5")));
  const catalog::Result<std::optional<std::string>> answer =
      catalog_.add_to_bucket(on_duplicate::keep);
  ASSERT_TRUE(IsOk(answer.status()));
  EXPECT_EQ(*answer, std::nullopt);
  ASSERT_NE(catalog_.current_shader(), nullptr);
  EXPECT_EQ(catalog_.current_shader()->parameters.size(), 1u);
  catalog_.discard_current_shader();
  ASSERT_EQ(catalog_.bucket_chain(6).size(), 1u);  // 'g'
  EXPECT_EQ(catalog_.bucket_chain(6)[0].source, "glossy.slo");
}

// The view returned must point into the catalog, not into the caller's string, and stay at the
// same address from call to call while the shader is current.
TEST_F(ModelTest, CurrentShaderNameIsTheStoredCopy) {
  std::string name = "plastic";
  ASSERT_TRUE(Made(catalog_.begin_shader(3, name, "src")));
  const std::string_view stored = catalog_.current_shader_name();
  EXPECT_NE(static_cast<const void*>(stored.data()), static_cast<const void*>(name.data()));
  name = "changed";
  EXPECT_EQ(catalog_.current_shader_name(), "plastic");
  EXPECT_EQ(catalog_.current_shader_name().data(), stored.data());
}

// A shader begun from an entry's text has its name at once and its parameters when the whole
// shader is asked for, from either line end; adding a parameter takes them first and ends the
// entry text, and the bucket sees the name as begin_shader would have stored it.
TEST_F(ModelTest, ShaderBegunFromAnEntryText) {
  struct row {
    std::string text;
    catalog::line_end ends;
  };
  const std::vector<row> rows = {
      {"(3 \"glossy\")\n(11 \"Ks\" \"0.5\")\n(14 \"map\" \"\")\n(12 \"c\" \"1 2\")\n\n",
       catalog::line_end::lf},
      {"(3 \"glossy\")\r\n(11 \"Ks\" \"0.5\")\r\n(14 \"map\" \"\")\r\n(12 \"c\" \"1 2\")\r\n\r\n",
       catalog::line_end::crlf},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.text));
    // A catalog for each row, because "glossy" from the first row would be a duplicate in the
    // second.
    catalog::Catalog catalog;
    std::string text = r.text;
    // The name starts at index 4, after the bracket, the type digit, the space and the quote, and
    // is 6 long. It is a view into text, so overwriting text below tests the copy of the name as
    // well as that of the entry.
    ASSERT_TRUE(Made(catalog.begin_shader_from_entry(3, std::string_view(text).substr(4, 6),
                                                     "shaders.txt", text, r.ends)));
    text.assign(text.size(), '#');  // the catalog keeps a copy of its own
    EXPECT_EQ(catalog.current_shader_name(), "glossy");
    EXPECT_EQ(catalog.current_entry_text(), r.text);
    EXPECT_EQ(catalog.current_entry_line_end(), r.ends);
    const catalog_shader* s = catalog.current_shader();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "glossy");
    EXPECT_EQ(s->type, 3);
    EXPECT_EQ(s->source, "shaders.txt");
    ASSERT_EQ(s->parameters.size(), 3u);
    EXPECT_EQ(s->parameters[0].type, 11);
    EXPECT_EQ(s->parameters[0].name, "Ks");
    EXPECT_EQ(s->parameters[0].default_text, "0.5");
    EXPECT_EQ(s->parameters[1].default_text, "");
    EXPECT_EQ(s->parameters[2].name, "c");
    EXPECT_EQ(s->parameters[2].default_text, "1 2");
    EXPECT_EQ(catalog.current_entry_text(), r.text);  // still written as it was read
    EXPECT_TRUE(IsOk(catalog.add_to_bucket(on_duplicate::keep).status()));
    // The entry holds three parameters, so this one makes four. The entry text no longer describes
    // the shader after that and must read as empty, or the new parameter would be missing from
    // what is written.
    ASSERT_TRUE(IsOk(catalog.add_parameter(13, "P", "0")));
    EXPECT_EQ(catalog.current_shader()->parameters.size(), 4u);
    EXPECT_EQ(catalog.current_entry_text(), "");
    catalog.discard_current_shader();
    ASSERT_EQ(catalog.bucket_chain(6).size(), 1u);
    EXPECT_EQ(catalog.bucket_chain(6)[0].name, "glossy");

    // Not yet asked for the whole shader: a parameter added takes the entry's ones first.
    ASSERT_TRUE(Made(catalog.begin_shader_from_entry(3, std::string_view(r.text).substr(4, 6),
                                                     "other.slo", r.text, r.ends)));
    ASSERT_TRUE(IsOk(catalog.add_parameter(13, "P", "0")));
    ASSERT_EQ(catalog.current_shader()->parameters.size(), 4u);
    EXPECT_EQ(catalog.current_shader()->parameters[3].name, "P");
    EXPECT_EQ(catalog.current_shader()->source, "other.slo");
    // The duplicate is found by name alone: the answer is the source of the entry stored earlier
    // in this row, not "other.slo".
    EXPECT_EQ(*catalog.add_to_bucket(on_duplicate::keep), "shaders.txt");  // a duplicate
  }
}

// What begin_shader refuses or passes over, begin_shader_from_entry does alike.
TEST_F(ModelTest, ShaderFromAnEntryKeepsTheRulesOfBeginShader) {
  // The type passed as an argument decides, not the digit in the text: the calls below that pass 3
  // with this text fail for their name or for the current shader, with no type warning expected.
  const std::string text = "(7 \"x\")\n\n";
  const catalog::Result<bool> skipped = catalog_.begin_shader_from_entry(
      7, std::string_view(text).substr(4, 1), "shaders.txt", text, catalog::line_end::lf);
  ASSERT_TRUE(IsOk(skipped.status()));
  EXPECT_FALSE(*skipped);
  EXPECT_EQ(warnings_.take(),
            "***\tShader type \"7\" from `shaders.txt' is out of range (ignored).\n");
  EXPECT_TRUE(IsCorrupt(
      catalog_.begin_shader_from_entry(3, "", "shaders.txt", text, catalog::line_end::lf).status(),
      "\"\" is an illegal shader name"));
  // Puts a shader in the way, so that the valid name "x" is refused for that reason alone.
  ASSERT_TRUE(Made(catalog_.begin_shader(3, "a", "a.slo")));
  EXPECT_EQ(catalog_.begin_shader_from_entry(3, "x", "shaders.txt", text, catalog::line_end::lf)
                .status()
                .code(),
            catalog::Status::Code::duplicate_current);
  EXPECT_EQ(catalog_.current_shader_name(), "a");
}

// A bucket made room for finds its duplicates as one that grows does, also past the room made.
TEST_F(ModelTest, ReservedBucketFindsItsDuplicates) {
  // Room for 1000, then 5000 insertions, so the bucket has to grow past the reservation with its
  // lookup by name still right.
  catalog_.reserve_bucket(1000);
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(insert(3, std::string("n").append(std::to_string(i)), "src"), std::nullopt);
  }
  catalog_.reserve_bucket(10);  // less than it holds: nothing is lost
  // Every seventh name is offered again, 715 in all. The answer "src" and not "x" shows that the
  // first entry was found, and the default rule keeps it, so the count below stays at 5000.
  for (int i = 0; i < 5000; i += 7) ASSERT_EQ(insert(3, "n" + std::to_string(i), "x"), "src");
  EXPECT_EQ(catalog_.bucket_chain(13).size(), 5000u);
}

// Codes 1 to 4 map to parameter types and 5 to 8 to shader types. Asked for the wrong kind, the
// first group gives 0 as a shader, a type begin_shader passes over, and the second gives -1 as a
// parameter; codes outside both groups give -1 either way.
TEST_F(ModelTest, CatalogTypeCodeOverEveryVisibleCode) {
  struct row {
    int visible;
    int as_parameter;
    int as_shader;
  };
  const std::vector<row> rows = {
      {0, -1, -1}, {1, 13, 0}, {2, 12, 0},  {3, 11, 0},   {4, 14, 0},   {5, -1, 3},    {6, -1, 1},
      {7, -1, 2},  {8, -1, 4}, {9, -1, -1}, {10, -1, -1}, {11, -1, -1}, {255, -1, -1}, {-1, -1, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.visible);
    EXPECT_EQ(catalog::catalog_type_code(r.visible, false), r.as_parameter);
    EXPECT_EQ(catalog::catalog_type_code(r.visible, true), r.as_shader);
  }
}

// 100,000 names of one slot: insertion and lookup stay quick (a list walked from its head would
// make it quadratic). Checked for its result, not timed.
TEST_F(ModelTest, ManyShadersInOneSlot) {
  constexpr int kCount = 100000;
  // Inserts from the highest number down. The numbers have no leading zeros, so byte order is not
  // number order ("s10" comes before "s9") and the insertions do not simply all land at one end.
  for (int i = kCount - 1; i >= 0; --i) {
    ASSERT_EQ(insert(3, std::string("s").append(std::to_string(i)), "src"), std::nullopt);
  }
  EXPECT_EQ(insert(3, "s5000", "again"), "src");
  const auto chain = catalog_.bucket_chain(18);
  ASSERT_EQ(chain.size(), static_cast<std::size_t>(kCount));
  // Strictly less for each pair of neighbours proves both the order and that no name is held
  // twice.
  for (std::size_t i = 1; i < chain.size(); ++i) ASSERT_LT(chain[i - 1].name, chain[i].name);
}

}  // namespace
