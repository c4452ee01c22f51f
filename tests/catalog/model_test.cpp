// The catalog model: type ranges, name rules, slots, the bucket's order and its
// duplicate and replace rules, the driver's lists and the type-code mapping.
#include <string>
#include <vector>

#include "model_test_support.h"
#include "support/e2e.h"

namespace {

using catalog_testing::catalog_report;
using catalog_testing::CatalogTest;
using catalog_testing::run_capturing;

class ModelTest : public CatalogTest {};

std::vector<std::string> chain_names(int slot) {
  std::vector<std::string> names;
  for (const catalog_shader& s : bucket_chain(slot)) names.push_back(s.name);
  return names;
}

// Begins a shader and inserts it; returns add_to_bucket's answer (the shader is then written
// off: discarded whether inserted or not, as write_current_shader would leave it).
std::optional<std::string> insert(int type, const std::string& name, const std::string& source,
                                  int replace = 0) {
  EXPECT_EQ(begin_shader(type, name, source), 0);
  std::optional<std::string> answer = add_to_bucket(replace);
  discard_current_shader();
  return answer;
}

TEST_F(ModelTest, ShaderTypeRange) {
  struct row {
    int type;
    int result;
  };
  for (const row& r : std::vector<row>{{-1, -1},
                                       {0, -1},
                                       {1, 0},
                                       {2, 0},
                                       {3, 0},
                                       {4, 0},
                                       {5, 0},
                                       {6, -1},
                                       {11, -1},
                                       {70000, -1}}) {
    SCOPED_TRACE(r.type);
    int result = 99;
    const auto o = run_capturing([&] { result = begin_shader(r.type, "plastic", "src.slo"); });
    EXPECT_FALSE(o.exited);
    EXPECT_EQ(result, r.result);
    if (r.result == 0) {
      EXPECT_EQ(o.err, "");
      ASSERT_NE(current_shader(), nullptr);
      EXPECT_EQ(current_shader()->type, r.type);
      EXPECT_EQ(current_shader()->source, "src.slo");
      EXPECT_TRUE(current_shader()->parameters.empty());
    } else {
      EXPECT_EQ(o.err, "***\tShader type \"" + std::to_string(r.type) +
                           "\" from `src.slo' is out of range (ignored).\n");
      EXPECT_EQ(current_shader(), nullptr);
    }
    discard_current_shader();
  }
}

TEST_F(ModelTest, ParameterTypeRange) {
  for (int type : {11, 12, 13, 14, 15}) {
    ASSERT_EQ(begin_shader(3, "s", "src"), 0);
    const auto o = run_capturing([&] { add_parameter(type, "Ka", "1"); });
    EXPECT_FALSE(o.exited);
    ASSERT_EQ(current_shader()->parameters.size(), 1u);
    EXPECT_EQ(current_shader()->parameters[0].type, type);
    discard_current_shader();
  }
  for (int type : {0, 10, 16, 100}) {
    ASSERT_EQ(begin_shader(3, "s", "src"), 0);
    const auto o = run_capturing([&] { add_parameter(type, "Ka", "1"); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              catalog_report("Nonexistant parameter type \"" + std::to_string(type) + "\"", 1, 1));
    discard_current_shader();
  }
}

TEST_F(ModelTest, ParametersKeepTheirOrderAndCopies) {
  ASSERT_EQ(begin_shader(3, "glossy", "glossy.slo"), 0);
  std::string name = "Ks";
  std::string text = "0.5";
  add_parameter(11, name, text);
  name = "specularcolor";
  text = "1,1,1";
  add_parameter(12, name, text);
  add_parameter(14, "texname", "");
  name.clear();
  text.clear();
  const catalog_shader* s = current_shader();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->parameters.size(), 3u);
  EXPECT_EQ(s->parameters[0].name, "Ks");
  EXPECT_EQ(s->parameters[0].default_text, "0.5");
  EXPECT_EQ(s->parameters[1].name, "specularcolor");
  EXPECT_EQ(s->parameters[1].default_text, "1,1,1");
  EXPECT_EQ(s->parameters[2].type, 14);
  EXPECT_EQ(s->parameters[2].default_text, "");
}

TEST_F(ModelTest, NameLengths) {
  const std::string n128(128, 'a');
  const std::string n129(129, 'a');
  ASSERT_EQ(begin_shader(3, n128, "src"), 0);
  add_parameter(11, n128, "");
  EXPECT_EQ(current_shader_name(), n128);
  EXPECT_EQ(current_shader()->parameters[0].name, n128);

  auto o = run_capturing([&] { add_parameter(11, n129, ""); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.err, catalog_report("the parameter name has too many characters (129)", 1, 1));
  discard_current_shader();

  o = run_capturing([&] { begin_shader(3, n129, "src"); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, catalog_report("the shader name has too many characters (129)", 1, 1));
  EXPECT_EQ(current_shader(), nullptr);
}

TEST_F(ModelTest, EmptyNames) {
  auto o = run_capturing([&] { begin_shader(3, "", "src"); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.err, catalog_report("\"\" is an illegal shader name", 1, 1));

  ASSERT_EQ(begin_shader(3, "s", "src"), 0);
  o = run_capturing([&] { add_parameter(11, "", "x"); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.err, catalog_report("\"\" is an illegal parameter name", 1, 1));
}

TEST_F(ModelTest, NameIsCheckedBeforeType) {
  const auto o = run_capturing([&] { begin_shader(9, "", "src"); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.err, catalog_report("\"\" is an illegal shader name", 1, 1));
}

TEST_F(ModelTest, OperationsWithoutCurrentShader) {
  auto o = run_capturing([&] { add_parameter(11, "Ka", "1"); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.err, catalog_report("attempted to add a parameter to empty shader", 1, 1));

  o = run_capturing([&] { add_to_bucket(0); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.err, catalog_report("attempted to add an empty shader to the bucket", 1, 1));

  o = run_capturing([&] { discard_current_shader(); });
  EXPECT_FALSE(o.exited);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(current_shader_name(), "");
}

TEST_F(ModelTest, DuplicateCurrentShaderEndsTheRunWithoutCleanUp) {
  e2e::TempDir dir;
  dir.write("shaders.tmp", "x");
  run_.dest_dir = dir.path();
  run_.temp_in_use = 1;
  ASSERT_EQ(begin_shader(3, "a", "src"), 0);
  const auto o = run_capturing([&] { begin_shader(3, "b", "src"); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "*** Error: Duplicate current shader.\n");
  EXPECT_TRUE(dir.exists("shaders.tmp"));
  EXPECT_EQ(current_shader_name(), "a");
  run_.temp_in_use = 0;
}

TEST_F(ModelTest, CatalogErrorAbandonsTheUpdate) {
  e2e::TempDir dir;
  dir.write("shaders.tmp", "x");
  run_.dest_dir = dir.path();
  run_.temp_in_use = 1;
  const auto o = run_capturing([&] { catalog_error("syntax error"); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, catalog_report("syntax error", 1, 1));
  EXPECT_FALSE(dir.exists("shaders.tmp"));
}

TEST_F(ModelTest, BucketSlots) {
  for (int c = 1; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    int expected = -1;
    if (c >= 'a' && c <= 'z') expected = c - 'a';
    if (c >= 'A' && c <= 'Z') expected = c - 'A';
    if (c >= '0' && c <= '9') expected = 26 + c - '0';
    if (c == '_') expected = 36;
    if (c == '-') expected = 37;
    int slot = -2;
    const auto o = run_capturing([&] { slot = bucket_slot(ch); });
    SCOPED_TRACE(c);
    if (expected >= 0) {
      EXPECT_FALSE(o.exited);
      EXPECT_EQ(slot, expected);
    } else {
      EXPECT_TRUE(o.exited);
      EXPECT_EQ(o.err, catalog_report(std::string("bad character found (") + ch + ")", 1, 1));
    }
  }
}

TEST_F(ModelTest, FirstCharacterOutsideTheSlotsIsFatalOnlyInTheBucket) {
  for (const char* name : {"+plus", ".dot"}) {
    ASSERT_EQ(begin_shader(3, name, "src"), 0);
    add_parameter(11, "Ka", "1");
    const auto o = run_capturing([&] { add_to_bucket(0); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.err, catalog_report(std::string("bad character found (") + name[0] + ")", 1, 1));
    discard_current_shader();
  }
}

TEST_F(ModelTest, WoodAndwoodShareSlot22InByteOrder) {
  EXPECT_EQ(insert(3, "wood", "b.slo"), std::nullopt);
  EXPECT_EQ(insert(3, "Wood", "a.slo"), std::nullopt);
  EXPECT_EQ(chain_names(22), (std::vector<std::string>{"Wood", "wood"}));
  for (int slot = 0; slot < kBucketSlots; ++slot) {
    if (slot != 22) {
      EXPECT_TRUE(bucket_chain(slot).empty()) << slot;
    }
  }
}

TEST_F(ModelTest, ChainOrderIsByteWise) {
  for (const char* name : {"ba", "b\xe9", "bA", "B", "b2", "b", "bz", "B_"}) {
    EXPECT_EQ(insert(3, name, "src"), std::nullopt) << name;
  }
  EXPECT_EQ(chain_names(1),
            (std::vector<std::string>{"B", "B_", "b", "b2", "bA", "ba", "bz", "b\xe9"}));
}

TEST_F(ModelTest, DuplicateWithoutReplaceLeavesTheBucket) {
  EXPECT_EQ(insert(3, "bump", "first.slo"), std::nullopt);
  ASSERT_EQ(begin_shader(2, "bump", "second.slo"), 0);
  EXPECT_EQ(add_to_bucket(0), "first.slo");
  EXPECT_EQ(current_shader_name(), "bump");  // not inserted: the caller discards it
  discard_current_shader();
  const auto chain = bucket_chain(1);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].type, 3);
  EXPECT_EQ(chain[0].source, "first.slo");
}

TEST_F(ModelTest, DuplicateWithReplaceTakesTypeAndSource) {
  EXPECT_EQ(insert(3, "a", "a.slo"), std::nullopt);
  EXPECT_EQ(insert(3, "bump", "first.slo"), std::nullopt);
  EXPECT_EQ(insert(3, "c", "c.slo"), std::nullopt);
  EXPECT_EQ(insert(2, "bump", "second.slo", 1), "second.slo");
  const auto chain = bucket_chain(1);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].name, "bump");
  EXPECT_EQ(chain[0].type, 2);
  EXPECT_EQ(chain[0].source, "second.slo");
  // A second shader of the same name without replace now meets the new source.
  EXPECT_EQ(insert(1, "bump", "third.slo"), "second.slo");
}

TEST_F(ModelTest, InsertedShaderStaysCurrent) {
  ASSERT_EQ(begin_shader(3, "glossy", "glossy.slo"), 0);
  add_parameter(11, "Ks", "0.5");
  EXPECT_EQ(add_to_bucket(0), std::nullopt);
  ASSERT_NE(current_shader(), nullptr);
  EXPECT_EQ(current_shader()->parameters.size(), 1u);
  discard_current_shader();
  ASSERT_EQ(bucket_chain(6).size(), 1u);  // 'g'
  EXPECT_EQ(bucket_chain(6)[0].source, "glossy.slo");
}

TEST_F(ModelTest, CurrentShaderNameIsTheStoredCopy) {
  std::string name = "plastic";
  ASSERT_EQ(begin_shader(3, name, "src"), 0);
  const std::string_view stored = current_shader_name();
  EXPECT_NE(static_cast<const void*>(stored.data()), static_cast<const void*>(name.data()));
  name = "changed";
  EXPECT_EQ(current_shader_name(), "plastic");
  EXPECT_EQ(current_shader_name().data(), stored.data());
}

TEST_F(ModelTest, InDelListStrikesOnlyTheFirstOfTwoEqualNodes) {
  std::vector<std::optional<std::string>> del{"matte", "bump", "bump"};
  ASSERT_EQ(begin_shader(3, "bump", "shaders.txt"), 0);
  EXPECT_EQ(in_del_list(del), 1);
  EXPECT_EQ(del[0], "matte");
  EXPECT_EQ(del[1], std::nullopt);
  EXPECT_EQ(del[2], "bump");
  EXPECT_EQ(current_shader_name(), "bump");  // the caller discards it
  EXPECT_EQ(in_del_list(del), 1);            // struck nodes are passed over
  EXPECT_EQ(del[2], std::nullopt);
  EXPECT_EQ(in_del_list(del), 0);
  discard_current_shader();

  ASSERT_EQ(begin_shader(3, "Bump", "shaders.txt"), 0);  // case matters
  std::vector<std::optional<std::string>> del2{"bump"};
  EXPECT_EQ(in_del_list(del2), 0);
  EXPECT_EQ(del2[0], "bump");
  discard_current_shader();

  EXPECT_EQ(in_del_list(del2), 0);  // no current shader
}

TEST_F(ModelTest, InRepListStrikesAndDiscards) {
  std::vector<slo_file_entry> rep{{".", "wood"}, {"D:", "bump"}, {".", "bump"}};
  ASSERT_EQ(begin_shader(3, "bump", "shaders.txt"), 0);
  EXPECT_EQ(in_rep_list(rep), 1);
  EXPECT_EQ(current_shader(), nullptr);
  EXPECT_EQ(rep[0].name, "wood");
  EXPECT_EQ(rep[1].name, std::nullopt);
  EXPECT_EQ(rep[1].dir, "D:");
  EXPECT_EQ(rep[2].name, "bump");

  ASSERT_EQ(begin_shader(3, "matte", "shaders.txt"), 0);
  EXPECT_EQ(in_rep_list(rep), 0);
  EXPECT_EQ(current_shader_name(), "matte");
}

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
    EXPECT_EQ(catalog_type_code(r.visible, 0), r.as_parameter);
    EXPECT_EQ(catalog_type_code(r.visible, 1), r.as_shader);
    EXPECT_EQ(catalog_type_code(r.visible, 7), r.as_shader);  // any non-zero flag
  }
}

// 100,000 names of one slot: logarithmic insertion and lookup keep this quick (a list walked
// from its head would make it quadratic). Checked for its result, not timed.
TEST_F(ModelTest, ManyShadersInOneSlot) {
  constexpr int kCount = 100000;
  for (int i = kCount - 1; i >= 0; --i) {
    ASSERT_EQ(insert(3, "s" + std::to_string(i), "src"), std::nullopt);
  }
  EXPECT_EQ(insert(3, "s5000", "again"), "src");
  const auto chain = bucket_chain(18);
  ASSERT_EQ(chain.size(), static_cast<std::size_t>(kCount));
  for (std::size_t i = 1; i < chain.size(); ++i) ASSERT_LT(chain[i - 1].name, chain[i].name);
}

}  // namespace
