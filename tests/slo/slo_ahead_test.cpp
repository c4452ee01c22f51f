// A shader read on another thread (Slo_ReadAhead) and made active later (Slo_SetShaderDef) is
// the shader that Slo_SetShaderFile makes of the same bytes, or nothing: whatever the reader
// reports, or where it sets the error number, is left to the caller's own read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "slo/slo_builder.h"
#include "slo/sloahead.h"
#include "slo_test_util.h"

namespace {

using S = SloBuilder;
using SloAhead = slotest::SloTest;

// The active shader with everything a query shows of it.
std::string active_shader() {
  std::string out = std::string(Slo_GetName()) + " " + std::to_string(Slo_GetType());
  for (short i = 1; i <= Slo_GetNArgs(); ++i) {
    const slo_visdef* p = Slo_GetArgById(i);
    char line[200];
    std::snprintf(line, sizeof line, "\n%s %d %d %d [%s] %d", p->name, p->type, p->storage,
                  p->detail, p->space, p->flags);
    out += line;
    if ((p->flags & SLO_VISDEF_HAS_DEFAULT) == 0) continue;
    if (p->type == SLO_TYPE_STRING) {
      out += std::string(" \"") + static_cast<const char*>(Slo_DefaultOf(*p)) + "\"";
    } else {
      std::snprintf(line, sizeof line, " %.9g %.9g %.9g", static_cast<double>(p->value[0]),
                    static_cast<double>(p->value[1]), static_cast<double>(p->value[2]));
      out += line;
    }
  }
  return out;
}

struct Here {
  bool read = false;
  bool clean = false;  // read, with no report and the error number untouched
  std::string shader;
};

Here read_here(const std::string& text) {
  Here h;
  errno = 0;
  h.read = slotest::set_text(text) == 0;
  h.clean = h.read && errno == 0 && *Slo_LastReport() == '\0';
  if (h.read) h.shader = active_shader();
  Slo_EndShader();
  return h;
}

// Shaders of every kind of default, then each of them damaged: cut short at many places,
// bytes changed, CR LF line ends, an operator line that does not parse, a format this reader
// does not know.
std::vector<std::string> corpus() {
  std::vector<S> shaders;
  shaders.push_back(S("plastic", S::surface)
                        .header()
                        .param_float("Ks", 0.5)
                        .param_float("roughness")
                        .param_string("texname", "wood")
                        .param_color("specularcolor", {1, 0.25f, 0.125f})
                        .param_point("from", {10, 20, 300}, "world"));
  shaders.push_back(S("spot", S::light).param_point("to", {0, 0, 1}).param_color("tint"));
  shaders.push_back(S("bumps", S::displacement).param_float("Km", 0.03125f));
  shaders.push_back(S("fog", S::volume).header().param_string("map"));
  std::vector<std::string> texts;
  for (const S& b : shaders) {
    const std::string text = b.text();
    texts.push_back(text);
    for (std::size_t n = 0; n < text.size(); n += 3) texts.push_back(text.substr(0, n));
    for (std::size_t k = 0; k < text.size(); k += 5) {
      for (const char c : {'#', '9', ' ', '\n', '\0', '-'}) {
        std::string changed = text;
        changed[k] = c;
        texts.push_back(changed);
      }
    }
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    texts.push_back(crlf);
  }
  texts.push_back(S("s", S::surface)
                      .replace(S::definition, "s 0 0 0 0 2 0 0 0 0 0 13\n")
                      .replace(S::operators, "_assign\t2 0\n_assign 2\n")
                      .text());
  texts.push_back("shader_obj 4.0 0 0\n" + shaders[0].section_text(S::definition));
  return texts;
}

TEST_F(SloAhead, TheSameShaderOrNothing) {
  const std::vector<std::string> texts = corpus();
  std::vector<slo_defptr> ahead(texts.size());
  std::thread other([&] {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const dos::LocalStream stream(texts[i], "rb");
      // Half of them read into a definition given back, as a run recycles them.
      ahead[i] = Slo_ReadAhead(state.helper(0), stream.get(),
                               i % 2 == 0 ? nullptr : std::make_unique<slo_shaderdef>());
    }
  });
  other.join();
  int clean = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const Here here = read_here(texts[i]);
    clean += here.clean ? 1 : 0;
    if (!ahead[i]) {
      // Every shader read cleanly here is read ahead as well: the fast path is not lost.
      EXPECT_FALSE(here.clean) << "text " << i << ":\n" << texts[i];
      continue;
    }
    ASSERT_TRUE(here.clean) << "text " << i << ":\n" << texts[i];
    ASSERT_EQ(Slo_SetShaderDef(std::move(ahead[i])), 0);
    EXPECT_STREQ(Slo_LastReport(), "");
    EXPECT_EQ(active_shader(), here.shader) << "text " << i;
    Slo_EndShader();
  }
  EXPECT_GT(clean, 20);
}

// A definition made active ends the shader active before, and the spare it leaves can be taken
// away for the next read ahead.
TEST_F(SloAhead, ReplacesTheActiveShaderAndLeavesItsSpare) {
  ASSERT_EQ(slotest::set_text(S("first", S::surface).param_float("Ka", 1).text()), 0);
  const std::string text = S("second", S::light).param_float("intensity", 2).text();
  const dos::LocalStream stream(text, "rb");
  slo_defptr def = Slo_ReadAhead(state.helper(3), stream.get());
  ASSERT_TRUE(def);
  ASSERT_EQ(Slo_SetShaderDef(std::move(def)), 0);
  EXPECT_STREQ(Slo_GetName(), "second");
  EXPECT_EQ(Slo_GetNArgs(), 1);
  slo_defptr spare = Slo_TakeSpare();
  ASSERT_TRUE(spare);
  EXPECT_STREQ(spare->name, "first");
  EXPECT_FALSE(Slo_TakeSpare());
  Slo_EndShader();
  EXPECT_EQ(Slo_GetName(), nullptr);
}

}  // namespace
