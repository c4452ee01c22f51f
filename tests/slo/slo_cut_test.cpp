// Shader files cut short: a file that ends before the last line its counts announce is refused,
// whatever section it ends in, and never read as a shader with other parameters or defaults.
// The same holds for a library member, which the same reader reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "slo/slo.h"
#include "slo/slo_builder.h"
#include "slo_test_util.h"
#include "support/e2e.h"

namespace {

using S = SloBuilder;
using SloCut = slotest::SloTest;

// A shader with a default of every kind; its last operator initialises a parameter, so a cut
// inside that line would change a default.
S shader() {
  S b("plastic", S::surface);
  b.header()
      .param_float("Ks", 0.5)
      .param_float("roughness")
      .param_string("texname", "wood")
      .param_color("specularcolor", {1, 0.25f, 0.125f})
      .param_point("from", {10, 20, 300});
  return b;
}

// CR LF line ends (kept in the lines the reader reads) for the lines from `from` on; the string
// lines before keep theirs, which their character count includes.
std::string with_crlf(const std::string& text, std::size_t from) {
  std::string out = text.substr(0, from);
  for (char c : text.substr(from)) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Where the last three sections (symbols, arguments, operators) of `b`'s text begin.
std::size_t last_three_sections(const S& b) {
  std::string before;
  for (S::Section s : {S::header_line, S::definition, S::strings, S::constants, S::textures}) {
    before += b.section_text(s);
  }
  return before.size();
}

// The active shader as its catalog entry would show it: name, type, and each parameter with
// its type, space and default.
std::string active_entry() {
  std::string out = std::string(Slo_GetName()) + " " + std::to_string(Slo_GetType());
  for (short i = 1; i <= Slo_GetNArgs(); ++i) {
    const slo_visdef* p = Slo_GetArgById(i);
    out += std::string("\n") + p->name + " " + std::to_string(p->type) + " " + p->space;
    if ((p->flags & SLO_VISDEF_HAS_DEFAULT) == 0) continue;
    if (p->type == SLO_TYPE_STRING) {
      out += std::string(" \"") + static_cast<const char*>(Slo_DefaultOf(*p)) + "\"";
    } else {
      char values[96];
      std::snprintf(values, sizeof values, " %.9g %.9g %.9g", static_cast<double>(p->value[0]),
                    static_cast<double>(p->value[1]), static_cast<double>(p->value[2]));
      out += values;
    }
  }
  return out;
}

// The entry of `text`, or "" when the reader refuses it.
std::string entry_of(const std::string& text) {
  if (slotest::set_text(text) != 0) return "";
  std::string entry = active_entry();
  Slo_EndShader();
  return entry;
}

TEST_F(SloCut, EveryCutInTheLastSectionsIsRefusedOrWhole) {
  const S b = shader();
  for (const bool crlf : {false, true}) {
    const std::size_t from = last_three_sections(b);
    const std::string text = crlf ? with_crlf(b.text(), from) : b.text();
    const std::string whole = entry_of(text);
    ASSERT_NE(whole, "");
    ASSERT_NE(whole.find("\"wood\""), std::string::npos);
    for (std::size_t n = from; n < text.size(); ++n) {
      const std::string got = entry_of(text.substr(0, n));
      EXPECT_TRUE(got.empty() || got == whole) << "cut at " << n << " of " << text.size();
      if (got.empty()) {
        EXPECT_NE(std::string(Slo_LastReport()), "") << "cut at " << n;
      }
    }
  }
}

// Ending before an operator line or inside one is the file's end, not a malformed operator.
TEST_F(SloCut, OperatorsCutShortAreRefusedWithTheReason) {
  auto with_ops = [](int count, const std::string& lines) {
    return S("s", S::surface)
        .replace(S::definition, "s 0 0 0 0 " + std::to_string(count) + " 0 0 0 0 0 13\n")
        .replace(S::operators, lines)
        .text();
  };
  struct Case {
    const char* what;
    int count;
    std::string lines;
    const char* report;
  };
  const Case cases[] = {
      {"no operator line", 2, "", "slo_getline: Unexpected EOF"},
      {"one line of two", 2, "_assign\t2 0\n", "slo_getline: Unexpected EOF"},
      {"last line without its line feed", 2, "_assign\t2 0\n_assign\t2 2",
       "slo_GetOps: s: Unexpected EOF"},
      {"last line cut in its name", 2, "_assign\t2 0\n_ass", "slo_GetOps: s: Unexpected EOF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entry_of(with_ops(c.count, c.lines)), "") << c.what;
    EXPECT_STREQ(Slo_LastReport(), c.report) << c.what;
  }
  // A whole line that does not parse is still the operator "_nil", and the shader is read.
  EXPECT_NE(entry_of(with_ops(2, "_assign\t2 0\n_assign 2\n")), "");
  EXPECT_STREQ(Slo_LastReport(), "slo_GetOps: s: bad op spec");
}

// A library whose member is the last text of the file (its directory stands before it), cut at
// every place of the member's last sections: the member is refused or read whole.
TEST_F(SloCut, LibraryMembersCutShort) {
  const S b = shader();
  const std::string member = b.text();
  char head[32];
  const std::string dir_line_rest = "plastic\n";
  const std::size_t member_at = 13 + 12 + dir_line_rest.size() + 5;
  std::snprintf(head, sizeof head, "SLOB%08x\n.slo%08zx", 13u, member_at);
  const std::string library = std::string(head) + dir_line_rest + "SLOE\n" + member;
  ASSERT_EQ(library.size(), member_at + member.size());
  e2e::TempDir dir;
  ASSERT_EQ(Slo_SetPath(dir.path().c_str()), TgOk);
  auto entry_of_member = [&](const std::string& bytes) {
    dir.write("lib.slb", bytes);
    if (Slo_SetShader("lib.plastic") != 0) return std::string();
    std::string entry = active_entry();
    Slo_EndShader();
    return entry;
  };
  const std::string whole = entry_of_member(library);
  ASSERT_EQ(whole, entry_of(member));
  for (std::size_t n = member_at + last_three_sections(b); n < library.size(); ++n) {
    const std::string got = entry_of_member(library.substr(0, n));
    EXPECT_TRUE(got.empty() || got == whole) << "cut at " << n << " of " << library.size();
  }
}

}  // namespace
