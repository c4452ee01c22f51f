// The catalog writer: exact bytes, the count, short writes, and the storability test that keeps
// the writer from writing what its reader refuses.
#include <cerrno>
#include <string>
#include <vector>

#include "model_test_support.h"
#include "support/e2e.h"

namespace {

using catalog::catalog_text;
using catalog::storable_text;
using catalog_testing::IsCorrupt;
using catalog_testing::IsOk;
using catalog_testing::Made;
using catalog_testing::Stream;
using catalog_testing::Warnings;

// Checks what the catalog writer puts on disk by building shaders in a real catalog, writing them
// through DOS-style streams into a temporary directory and comparing the files byte for byte. The
// fixture's catalog and writer report to one warning sink, so a test can also check the exact
// warning text, or that there was none. A shader must be begun, and its parameters added, before
// it is written; a successful write consumes it as the current shader and raises the count by one.
// The later tests cover failed and refused writes, and the rule for which texts may be stored.
class WriterTest : public testing::Test {
 protected:
  // Opens dir/file for writing with `mode` ("wb", "wt").
  Stream open_out(const std::string& file, const char* mode) {
    return Stream(dos::fopen(dir_ / file, mode));
  }

  // Writes the current shader to a binary stream and gives the bytes written.
  std::string written_bytes() {
    // Mode "wb" truncates out.txt, so a test may call this repeatedly and get only the latest
    // entry each time.
    Stream f = open_out("out.txt", "wb");
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning a
    // string cannot do.
    EXPECT_TRUE(IsOk(writer_.write_current_shader(catalog_, f.get())));
    // The close must come before the read, as it flushes buffered output; its result also shows a
    // late write error.
    EXPECT_EQ(f.close(), 0);
    // The fallback text keeps an unreadable file from passing as an empty one.
    return dir_.read("out.txt").value_or("<unreadable>");
  }

  // A failed ASSERT in this helper leaves only the helper; the calling test goes on.
  void begin(int type, const std::string& name, const std::string& source) {
    ASSERT_TRUE(Made(catalog_.begin_shader(type, name, source)));
  }

  void add(int type, const std::string& name, const std::string& text) {
    ASSERT_TRUE(IsOk(catalog_.add_parameter(type, name, text)));
  }

  void begin_glossy() {
    begin(3, "glossy", "glossy.slo");
    add(11, "Ks", "0.5");
    add(12, "specularcolor", "1,1,1");
    add(14, "texname", "");
  }

  e2e::TempDir dir_;
  // Declared before the catalog and the writer, which are given its address, so that it is built
  // first and destroyed last.
  Warnings warnings_;
  catalog::Catalog catalog_{&warnings_};
  catalog::Writer writer_{&warnings_};
};

// The bytes expected for begin_glossy() with LF ends: a header line, one line per parameter in the
// order added, and an empty line that closes the entry.
constexpr char kGlossy[] =
    "(3 \"glossy\")\n"
    "(11 \"Ks\" \"0.5\")\n"
    "(12 \"specularcolor\" \"1,1,1\")\n"
    "(14 \"texname\" \"\")\n"
    "\n";

TEST_F(WriterTest, WorkedExample) {
  begin_glossy();
  const catalog::Result<std::optional<std::string>> inserted =
      catalog_.add_to_bucket(catalog::on_duplicate::keep);
  ASSERT_TRUE(IsOk(inserted.status()));
  // No value means that the bucket held no entry of this name before.
  ASSERT_EQ(*inserted, std::nullopt);
  EXPECT_EQ(writer_.shader_count(), 0);
  EXPECT_EQ(written_bytes(), kGlossy);
  EXPECT_EQ(writer_.shader_count(), 1);
  // Writing releases the current shader, but the copy filed by add_to_bucket must survive it, as
  // the next lines check.
  EXPECT_EQ(catalog_.current_shader(), nullptr);
  const auto chain = catalog_.bucket_chain(6);  // the record stays in the bucket
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].name, "glossy");
  EXPECT_EQ(chain[0].source, "glossy.slo");
  EXPECT_EQ(warnings_.text(), "");
}

TEST_F(WriterTest, TextStreamWritesCrLfOnDisk) {
  begin_glossy();
  // Mode "wt" makes the stream turn each LF into CR LF, so the writer keeps its default line end
  // here.
  Stream f = open_out("shaders.txt", "wt");
  ASSERT_TRUE(IsOk(writer_.write_current_shader(catalog_, f.get())));
  begin(1, "spot", "spot.slo");
  ASSERT_TRUE(IsOk(writer_.write_current_shader(catalog_, f.get())));
  EXPECT_EQ(f.close(), 0);
  EXPECT_EQ(dir_.read("shaders.txt"),
            "(3 \"glossy\")\r\n"
            "(11 \"Ks\" \"0.5\")\r\n"
            "(12 \"specularcolor\" \"1,1,1\")\r\n"
            "(14 \"texname\" \"\")\r\n"
            "\r\n"
            "(1 \"spot\")\r\n"
            "\r\n");
  EXPECT_EQ(writer_.shader_count(), 2);
}

// For an untranslated stream the writer puts CR LF line ends itself; an entry text read with
// the other line end is written with the writer's.
TEST_F(WriterTest, LineEndsOfTheWriter) {
  writer_.set_line_end(catalog::line_end::crlf);
  begin_glossy();
  EXPECT_EQ(written_bytes(),
            "(3 \"glossy\")\r\n"
            "(11 \"Ks\" \"0.5\")\r\n"
            "(12 \"specularcolor\" \"1,1,1\")\r\n"
            "(14 \"texname\" \"\")\r\n"
            "\r\n");
  const std::string lf = "(1 \"a\")\n(11 \"K\" \"1\")\n\n";
  const std::string crlf = "(1 \"a\")\r\n(11 \"K\" \"1\")\r\n\r\n";
  // Four combinations of read and write line ends; the expected bytes depend on the writer's
  // setting alone.
  for (catalog::line_end ends : {catalog::line_end::lf, catalog::line_end::crlf}) {
    writer_.set_line_end(ends);
    for (const std::string* text : {&lf, &crlf}) {
      const catalog::line_end read_with =
          text == &lf ? catalog::line_end::lf : catalog::line_end::crlf;
      // The name is cut from the entry itself: in (1 "a") the character at index 4 is the a.
      ASSERT_TRUE(Made(catalog_.begin_shader_from_entry(1, std::string_view(*text).substr(4, 1),
                                                        "shaders.txt", *text, read_with)));
      EXPECT_EQ(written_bytes(), ends == catalog::line_end::lf ? lf : crlf);
    }
  }
  EXPECT_EQ(warnings_.text(), "");
}

TEST_F(WriterTest, ShaderWithoutParameters) {
  begin(4, "fog", "fog.slo");
  EXPECT_EQ(written_bytes(), "(4 \"fog\")\n\n");
}

TEST_F(WriterTest, EmptyDefaultIsTwoQuotes) {
  begin(1, "l", "l.slo");
  add(14, "s", "");
  EXPECT_EQ(written_bytes(), "(1 \"l\")\n(14 \"s\" \"\")\n\n");
}

// The parameter line is 5 + 128 + 3 + 256 + 2 = 394 characters before its line end, so a fixed
// line buffer of 256 would cut it.
TEST_F(WriterTest, LongLinesAreWrittenWhole) {
  const std::string name(128, 'n');
  const std::string text(256, 'd');
  begin(3, name, "x.slo");
  add(14, name, text);
  EXPECT_EQ(written_bytes(), "(3 \"" + name + "\")\n(14 \"" + name + "\" \"" + text + "\")\n\n");
}

TEST_F(WriterTest, CountDoesNotWrapAt16Bits) {
  writer_.set_shader_count(65535);
  begin(3, "a", "a.slo");
  // Called only for the write, which takes the count from 65535 to 65536; the bytes are of no
  // interest here.
  written_bytes();
  EXPECT_EQ(writer_.shader_count(), 65536);
  writer_.set_shader_count(0);
  EXPECT_EQ(writer_.shader_count(), 0);
}

TEST_F(WriterTest, SixtyFiveThousandFiveHundredThirtySixEntriesCountAsSuch) {
  Stream f = open_out("many.txt", "wb");
  for (int i = 0; i < 65536; ++i) {
    // Each begin relies on the write before it having released the previous shader.
    begin(3, std::string("s").append(std::to_string(i)), "src");
    ASSERT_TRUE(IsOk(writer_.write_current_shader(catalog_, f.get())));
  }
  EXPECT_EQ(f.close(), 0);
  EXPECT_EQ(writer_.shader_count(), 65536);  // a 16-bit count would be 0 here
}

// The program turns the failed write into its disk error report and clean-up.
TEST_F(WriterTest, ShortWriteFailsWithTheErrorAndKeepsTheShader) {
  // On Linux, /dev/full opens normally but fails writes with ENOSPC, which gives a full disk on
  // demand.
  Stream f(dos::fopen("/dev/full", "wb"));
  ASSERT_NE(f.get(), nullptr);
  // Without write-through the short entry could sit in the buffer and the error would appear only
  // at close, after the writer had reported success.
  dos::set_write_through(f.get(), true);
  begin_glossy();
  const catalog::Status status = writer_.write_current_shader(catalog_, f.get());
  EXPECT_EQ(status.code(), catalog::Status::Code::write_failed);
  EXPECT_EQ(status.error_number(), ENOSPC);
  // A failed write must not be counted, and the shader stays current with its name intact.
  EXPECT_EQ(writer_.shader_count(), 0);
  ASSERT_NE(catalog_.current_shader(), nullptr);
  EXPECT_EQ(catalog_.current_shader_name(), "glossy");
}

TEST_F(WriterTest, NoCurrentShaderIsRefused) {
  Stream f = open_out("out.txt", "wb");
  EXPECT_TRUE(IsCorrupt(writer_.write_current_shader(catalog_, f.get()),
                        "attempted to write an empty shader"));
  EXPECT_EQ(writer_.shader_count(), 0);
}

// ---- What the reader reads back unchanged --------------------------------------------------

TEST_F(WriterTest, StorableTexts) {
  struct row {
    std::string text;
    bool as_name;
    bool as_default;
  };
  // Names and defaults share one character set, except that a default may also hold spaces. Only
  // defaults have a length limit here: 256 characters pass and 257 do not. The text with a NUL is
  // built with an explicit length, since a plain literal would end at the NUL.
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
    // Where char is signed, values from 128 up become negative here. The expectation is computed
    // from the int, so byte 233 must still be refused and not be mistaken for a letter.
    const std::string t(1, static_cast<char>(c));
    // 69 bytes qualify for a name: 52 letters, 10 digits and 7 punctuation marks. The space makes
    // it 70 for a default.
    const bool text_byte = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '+' || c == ',' || c == '-' ||
                           c == '.' || c == '(' || c == ')';
    EXPECT_EQ(storable_text(catalog_text::name, t), text_byte) << c;
    EXPECT_EQ(storable_text(catalog_text::default_text, t), text_byte || c == ' ') << c;
  }
}

TEST_F(WriterTest, UnstorableDefaultIsWrittenEmptyWithAWarning) {
  begin(3, "paint", "paint.slo");
  add(14, "texname", "C:\\maps\\wood.tex");
  add(11, "Ks", "0.5");
  // Only the default is lost: the parameter keeps its line with empty quotes, the one after it is
  // written as usual, and the write succeeds and counts.
  EXPECT_EQ(written_bytes(), "(3 \"paint\")\n(14 \"texname\" \"\")\n(11 \"Ks\" \"0.5\")\n\n");
  EXPECT_EQ(warnings_.text(),
            "***\tDefault text `C:\\maps\\wood.tex' of parameter `texname' of shader `paint' "
            "cannot be stored in shaders.txt (dropped).\n");
  EXPECT_EQ(writer_.shader_count(), 1);
}

TEST_F(WriterTest, WarningTextForTheProgram) {
  // The arguments run shader, parameter, text, while the message names them in the reverse order.
  EXPECT_EQ(catalog::unstorable_default_warning("s", "p", "a\"b"),
            "***\tDefault text `a\"b' of parameter `p' of shader `s' cannot be stored in "
            "shaders.txt (dropped).\n");
}

TEST_F(WriterTest, UnstorableNamesAreNeverWritten) {
  begin(3, "my shader", "x.slo");
  // Both refused writes go to this one stream, so the file check at the end covers them together.
  Stream f = open_out("out.txt", "wb");
  EXPECT_TRUE(IsCorrupt(writer_.write_current_shader(catalog_, f.get()),
                        "cannot store shader name `my shader'"));
  // Drops the refused shader before the next one is begun.
  catalog_.discard_current_shader();

  begin(3, "ok", "x.slo");
  // The shader name is storable this time and only the colon in the parameter name is not.
  add(11, "K:s", "1");
  EXPECT_TRUE(IsCorrupt(writer_.write_current_shader(catalog_, f.get()),
                        "cannot store parameter name `K:s' of shader `ok'"));
  catalog_.discard_current_shader();
  EXPECT_EQ(f.close(), 0);
  // Still empty after the second attempt, so the parameter names are checked before the header
  // line goes out; otherwise (3 "ok") would be left as a partial entry.
  EXPECT_EQ(dir_.read("out.txt"), "");
  EXPECT_EQ(writer_.shader_count(), 0);
}

}  // namespace
