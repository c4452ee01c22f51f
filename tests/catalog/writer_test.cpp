// The catalog writer: exact bytes, the count, short writes, and the storability test
// that keeps the writer from writing what its reader refuses.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "model_test_support.h"
#include "support/e2e.h"

namespace {

using catalog_testing::catalog_report;
using catalog_testing::CatalogTest;
using catalog_testing::run_capturing;

class WriterTest : public CatalogTest {
 protected:
  // Opens dir/file for writing with `mode` ("wb", "wt").
  dos::File* open_out(const std::string& file, const char* mode) {
    return keep(dos::fopen(dir_ / file, mode));
  }

  // Writes the current shader to a binary stream and gives the bytes written.
  std::string written_bytes() {
    dos::File* f = open_out("out.txt", "wb");
    write_current_shader(f);
    EXPECT_EQ(close(f), 0);
    return dir_.read("out.txt").value_or("<unreadable>");
  }

  void begin_glossy() {
    ASSERT_EQ(begin_shader(3, "glossy", "glossy.slo"), 0);
    add_parameter(11, "Ks", "0.5");
    add_parameter(12, "specularcolor", "1,1,1");
    add_parameter(14, "texname", "");
  }

  e2e::TempDir dir_;
};

constexpr char kGlossy[] =
    "(3 \"glossy\")\n"
    "(11 \"Ks\" \"0.5\")\n"
    "(12 \"specularcolor\" \"1,1,1\")\n"
    "(14 \"texname\" \"\")\n"
    "\n";

TEST_F(WriterTest, WorkedExample) {
  begin_glossy();
  ASSERT_EQ(add_to_bucket(0), std::nullopt);
  EXPECT_EQ(shader_count(), 0);
  EXPECT_EQ(written_bytes(), kGlossy);
  EXPECT_EQ(shader_count(), 1);
  EXPECT_EQ(current_shader(), nullptr);
  const auto chain = bucket_chain(6);  // the record stays in the bucket
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].name, "glossy");
  EXPECT_EQ(chain[0].source, "glossy.slo");
}

TEST_F(WriterTest, TextStreamWritesCrLfOnDisk) {
  begin_glossy();
  dos::File* f = open_out("shaders.txt", "wt");
  write_current_shader(f);
  ASSERT_EQ(begin_shader(1, "spot", "spot.slo"), 0);
  write_current_shader(f);
  EXPECT_EQ(close(f), 0);
  EXPECT_EQ(dir_.read("shaders.txt"),
            "(3 \"glossy\")\r\n"
            "(11 \"Ks\" \"0.5\")\r\n"
            "(12 \"specularcolor\" \"1,1,1\")\r\n"
            "(14 \"texname\" \"\")\r\n"
            "\r\n"
            "(1 \"spot\")\r\n"
            "\r\n");
  EXPECT_EQ(shader_count(), 2);
}

TEST_F(WriterTest, ShaderWithoutParameters) {
  ASSERT_EQ(begin_shader(4, "fog", "fog.slo"), 0);
  EXPECT_EQ(written_bytes(), "(4 \"fog\")\n\n");
}

TEST_F(WriterTest, EmptyDefaultIsTwoQuotes) {
  ASSERT_EQ(begin_shader(1, "l", "l.slo"), 0);
  add_parameter(14, "s", "");
  EXPECT_EQ(written_bytes(), "(1 \"l\")\n(14 \"s\" \"\")\n\n");
}

TEST_F(WriterTest, LongLinesAreWrittenWhole) {
  const std::string name(128, 'n');
  const std::string text(256, 'd');
  ASSERT_EQ(begin_shader(3, name, "x.slo"), 0);
  add_parameter(14, name, text);
  EXPECT_EQ(written_bytes(), "(3 \"" + name + "\")\n(14 \"" + name + "\" \"" + text + "\")\n\n");
}

TEST_F(WriterTest, CountDoesNotWrapAt16Bits) {
  set_shader_count(65535);
  ASSERT_EQ(begin_shader(3, "a", "a.slo"), 0);
  written_bytes();
  EXPECT_EQ(shader_count(), 65536);
  set_shader_count(0);
  EXPECT_EQ(shader_count(), 0);
}

TEST_F(WriterTest, SixtyFiveThousandFiveHundredThirtySixEntriesCountAsSuch) {
  dos::File* f = open_out("many.txt", "wb");
  for (int i = 0; i < 65536; ++i) {
    ASSERT_EQ(begin_shader(3, "s" + std::to_string(i), "src"), 0);
    write_current_shader(f);
  }
  EXPECT_EQ(close(f), 0);
  EXPECT_EQ(shader_count(), 65536);  // a 16-bit count would be 0 here
}

TEST_F(WriterTest, ShortWriteIsADiskError) {
  run_.dest_dir = dir_.path();
  run_.creating_catalog = 1;
  dir_.write("shaders.txt", "");
  dos::File* f = dos::fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  dos::set_write_through(f, true);
  begin_glossy();
  const auto o = run_capturing([&] { write_current_shader(f); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Disk error writing to " + dir_.path() +
                       "\\shaders.txt: " + std::strerror(ENOSPC) + "\n");
  EXPECT_EQ(shader_count(), 0);
  EXPECT_FALSE(dir_.exists("shaders.txt"));
  dos::fclose(f);
  run_.creating_catalog = 0;
}

TEST_F(WriterTest, NoCurrentShaderIsFatal) {
  dos::File* f = open_out("out.txt", "wb");
  const auto o = run_capturing([&] { write_current_shader(f); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.err, catalog_report("attempted to write an empty shader", 1, 1));
}

// ---- What the reader reads back unchanged --------------------------------------------------

TEST_F(WriterTest, StorableTexts) {
  struct row {
    std::string text;
    bool as_name;
    bool as_default;
  };
  const std::vector<row> rows = {
      {"", true, true},
      {"plastic", true, true},
      {"AZaz09_+,-.()", true, true},
      {"a(1)", true, true},
      {"1,0.5,0.25", true, true},
      {"-1e+20", true, true},
      {"a  b", false, true},
      {" lead", false, true},
      {"tab\there", false, false},
      {"line\nbreak", false, false},
      {"cr\rhere", false, false},
      {"C:\\maps\\wood.tex", false, false},
      {"say \"hi\"", false, false},
      {"semi;colon", false, false},
      {std::string("nul\0x", 5), false, false},
      {"caf\xe9", false, false},
      {"\x1a", false, false},
      {std::string(256, 'x'), true, true},
      {std::string(257, 'x'), true, false},  // a name's length is check_name's rule
      {std::string(256, ' '), false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(storable_text(catalog_text::name, r.text), r.as_name);
    EXPECT_EQ(storable_text(catalog_text::default_text, r.text), r.as_default);
  }
  // Every single byte.
  for (int c = 0; c < 256; ++c) {
    const std::string t(1, static_cast<char>(c));
    const bool text_byte = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '+' || c == ',' || c == '-' ||
                           c == '.' || c == '(' || c == ')';
    EXPECT_EQ(storable_text(catalog_text::name, t), text_byte) << c;
    EXPECT_EQ(storable_text(catalog_text::default_text, t), text_byte || c == ' ') << c;
  }
}

TEST_F(WriterTest, UnstorableDefaultIsWrittenEmptyWithAWarning) {
  ASSERT_EQ(begin_shader(3, "paint", "paint.slo"), 0);
  add_parameter(14, "texname", "C:\\maps\\wood.tex");
  add_parameter(11, "Ks", "0.5");
  std::string bytes;
  const auto o = run_capturing([&] { bytes = written_bytes(); });
  EXPECT_FALSE(o.exited);
  EXPECT_EQ(bytes, "(3 \"paint\")\n(14 \"texname\" \"\")\n(11 \"Ks\" \"0.5\")\n\n");
  EXPECT_EQ(o.err,
            "***\tDefault text `C:\\maps\\wood.tex' of parameter `texname' of shader `paint' "
            "cannot be stored in shaders.txt (dropped).\n");
  EXPECT_EQ(shader_count(), 1);
}

TEST_F(WriterTest, WarningTextForTheDriver) {
  const auto o = run_capturing([] { warn_unstorable_default("s", "p", "a\"b"); });
  EXPECT_EQ(o.err,
            "***\tDefault text `a\"b' of parameter `p' of shader `s' cannot be stored in "
            "shaders.txt (dropped).\n");
}

TEST_F(WriterTest, UnstorableNamesAreNeverWritten) {
  ASSERT_EQ(begin_shader(3, "my shader", "x.slo"), 0);
  dos::File* f = open_out("out.txt", "wb");
  auto o = run_capturing([&] { write_current_shader(f); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.err, catalog_report("cannot store shader name `my shader'", 1, 1));
  discard_current_shader();

  ASSERT_EQ(begin_shader(3, "ok", "x.slo"), 0);
  add_parameter(11, "K:s", "1");
  o = run_capturing([&] { write_current_shader(f); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.err, catalog_report("cannot store parameter name `K:s' of shader `ok'", 1, 1));
  discard_current_shader();
  EXPECT_EQ(close(f), 0);
  EXPECT_EQ(dir_.read("out.txt"), "");
  EXPECT_EQ(shader_count(), 0);
}

}  // namespace
