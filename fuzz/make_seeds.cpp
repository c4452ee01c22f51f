// Writes the seed corpora of the fuzz targets, made from the tests' fixtures:
//
//   make_seeds <fuzz dir>    writes <fuzz dir>/<area>/seeds/<target>/<name>
//
// fuzz/make_seeds.sh builds and runs it; the files it writes are kept in the repository. Each
// seed is small (a few hundred bytes): the fuzzer grows the corpus from there.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "replay/rndbuilder.h"
#include "slo/slo_builder.h"

namespace {

namespace fs = std::filesystem;
using S = SloBuilder;
using Seeds = std::vector<std::pair<std::string, std::string>>;

// Catalogs ("shaders.txt"): the written form, the wider form the reader takes, and its ends.
Seeds catalog_seeds() {
  // The worked entry ends in a blank line, so a further entry can be appended straight to it. Two
  // seeds do that: worked_example adds a fog entry, and the CR LF text below adds a spot entry.
  const std::string worked =
      "(3 \"glossy\")\n(11 \"Ks\" \"0.5\")\n(12 \"specularcolor\" \"1,1,1\")\n"
      "(14 \"texname\" \"\")\n\n";
  // The same catalog form with DOS line ends. The source text holds no carriage return of its own,
  // so putting one before each line feed gives clean CR LF pairs and never a doubled CR.
  std::string crlf;
  for (char c : worked + "(1 \"spot\")\n(13 \"from\" \"0,0,-1.5e+06\")\n\n") {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // The nul seed passes its length, 22, because a std::string made from the bare literal would end
  // at the embedded zero byte. Count it again when changing that text: 8 bytes for the first line,
  // 13 for the second, 1 for the blank one.
  return {
      {"worked_example", worked + "(4 \"fog\")\n(11 \"distance\" \"25\")\n\n"},
      {"crlf", crlf},
      {"every_type",
       "(1 \"pointlight\")\n(11 \"intensity\" \"1\")\n(12 \"lightcolor\" \"1,0.9,0.75\")\n"
       "(13 \"from\" \"0,0,0\")\n\n(2 \"dented\")\n(11 \"Km\" \"1\")\n(13 \"origin\" \"\")\n"
       "(14 \"mapname\" \"dents\")\n\n(5 \"vignette\")\n(15 \"xform\" \"\")\n\n"},
      {"blanks",
       "  \n(3\n\"two line\")\n(1 1 \"K d\" \"a  b\tc\")\n(1\t5 \" n a m e \" \"\n x \")\n\n"},
      {"skipped",
       "(7 \"skipped\")\n(16 \"\" \"x\")\n(99 \"K\" \"1\")\n\n(0 \"zero\")\n\n(3 \"kept\")\n\n"},
      {"names", "(4 \"a(1)\")\n(13 \"p\" \"(0) 0,1\")\n\n(3 \"0123\")\n(11 \"+-_.,\" \"-.5\")\n\n"},
      {"two_blank_lines", "(3 \"a\")\n\n\n(2 \"unread\")\n\n"},
      {"blank_first_line", "\n(3 \"unread\")\n\n"},
      {"ends", "(3 \"a\")\n\n)(3 \"unread\")\n\n"},
      {"ctrl_z", "(3 \"a\")\r\n\r\n\x1a(3 \"unread\")\r\n\r\n"},
      {"nul", std::string("(3 \"a\")\n(11 \"K\" \"\0\")\n\n", 22)},
      {"long_text",
       "(3 \"" + std::string(128, 'n') + "\")\n(11 \"K\" \"" + std::string(256, 'd') + "\")\n\n"},
      {"extra_name", "(33 \"a\" \"b\")\n\n"},
      {"one_text_param", "(3 \"s\")\n(11 \"a\")\n\n"},
      {"bad_code", "(3 \"s\")\n(16 \"Ka\" \"1\")\n\n"},
      {"invalid", "(3 \"s\")\n(14 \"t\" \"C:\\x\")\n\n"},
      {"lone_cr", "(3 \"s\")\r(11 \"K\" \"1\")\n\n"},
      {"no_end_mark", "(3 \"s\")\n(11 \"K\" \"1\")\n"},
      {"high_bytes", "(3 \"s\xe9\")\n(11 \"K\" \"\x80\xff\")\n\n"},
  };
}

// Replay files (".rnd"): every record kind, both header forms, and the limits of the dumper.
Seeds replay_seeds() {
  using rnd::Vertex;
  // Values picked for their text under %.5g: 1.0 / 3 has to be rounded, to 0.33333, and 7.5e-8
  // takes the exponent form, 7.5e-08. The second array adds a negative value.
  const double c[3] = {0.25, 1.0 / 3, 7.5e-8};
  const double e[3] = {1, 0.5, -2.25};
  rnd::Device level3;
  level3.level = 3;
  // One list with each record kind, shared by several seeds. The order matters: index 5 is
  // overwritten below, and the packet has to stay last for cut_in_record. The shaded polygon, flag
  // 0x10, carries one shade per vertex; its 99999.5 rounds up to a sixth digit and so prints as
  // 1e+05.
  const std::vector<rnd::Record> every = {
      rnd::clear(),
      rnd::cmap_begin(),
      rnd::cmap_entry(1, 255, 128, 0),
      rnd::cmap_end(),
      rnd::poly(3, 4, 5, {{10, 20}, {-3, 400}, {639, 2}}),
      rnd::crange(4, 0.1, 0.9, 2, 1, 0.5, 0.25, 0.75),
      rnd::cpoly(0x10, c, e, 0.5, {{1, 2}, {700, 3}}, {0.125, 99999.5}),
      rnd::cpoly(0x01, c, e, 1.5, {{5, 6}}),
      rnd::packet(1, 2, 3, 6, "pixels"),
  };
  // The size of a colour range record depends on the device's level: dump_values in the formatter
  // benchmark takes 50 bytes from level 4 on and 42 below it. The file with the level 3 device
  // therefore needs its own form of the record, or the records behind it would be read 8 bytes
  // off. Index 5 must remain the colour range if the list above changes.
  std::vector<rnd::Record> every3 = every;
  every3[5] = rnd::crange(3, 0.1, 0.9, 2, 1, 0.5, 0.25, 0.75);

  std::vector<Vertex> ten, eleven;
  // The first ten vertices go to one list and only the last, {70, 290}, to the other. The insert
  // below then puts the ten in front of it, so the longer polygon is the shorter one plus a single
  // vertex.
  for (int i = 0; i < 11; ++i) (i < 10 ? ten : eleven).push_back({i * 7, 300 - i});
  eleven.insert(eleven.begin(), ten.begin(), ten.end());
  const std::vector<double> shades(10, 0.5);

  // Takes its arguments by value and moves them on, so the shared record lists are copied at the
  // call and stay usable for the next seed.
  const auto file = [](rnd::Start start, std::vector<rnd::Record> records) {
    return rnd::File{std::move(start), std::move(records)}.bytes();
  };
  const std::string writer = "Rendertest 1.0";
  const std::string whole = file(rnd::start_with_writer(writer), every);
  // Limits are tried from both sides: polygons of 10 and 11 vertices, packets of 4000 and 4001
  // bytes. Cutting 3 bytes off the whole file ends it inside the pixels of its last packet. The
  // unknown codes give their length, 4, because their second byte is zero.
  return {
      {"writer_every_kind", whole},
      {"nowriter_every_kind", file(rnd::start_without_writer(level3), every3)},
      {"header_only", rnd::start_without_writer().bytes},
      {"writer_header_only", rnd::start_with_writer(writer).bytes},
      {"cut_in_record", whole.substr(0, whole.size() - 3)},
      {"cut_in_device", rnd::start_with_writer(writer).bytes.substr(0, 120)},
      {"unknown_codes",
       file(rnd::start_without_writer(), {rnd::clear()}) + std::string("\x0b\x00\x05\xff", 4)},
      {"vertex_limits", file(rnd::start_without_writer(),
                             {rnd::poly(0, 1, 2, ten), rnd::poly(0, 1, 2, eleven),
                              rnd::cpoly(0x10, c, e, 1, ten, shades), rnd::poly(0, 1, 2, {}, -1),
                              rnd::poly(0, 1, 2, {{-5, -7}})})},
      {"packet_limits",
       file(rnd::start_without_writer(),
            {rnd::packet(0, 0, 1, 4000, std::string(4000, '\x11')), rnd::packet(0, 0, 1, 0, "")})},
      {"packet_too_long",
       file(rnd::start_without_writer(), {rnd::packet(0, 0, 1, 4001, std::string(4001, 'p'))})},
      {"writer_without_nul", file(rnd::start_with_writer(std::string(70, 'w')), {rnd::clear()})},
  };
}

// Replay files for the picture: values that are not finite in each real field of RDCRANGE and
// RDCPOLY, flat and shaded. They join the replay seeds kept in the picture's corpus.
Seeds picture_seeds() {
  using rnd::Vertex;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::vector<Vertex> band = {{0, 0}, {40, 0}, {40, 6}, {0, 6}};
  const std::vector<Vertex> triangle = {{2, 8}, {60, 12}, {9, 50}};
  Seeds seeds;
  // Makes two seeds for each odd value, such as range_nan and cpoly_nan. The first pair spells out
  // its type because the element type of the braced list is deduced from it; the other pairs are
  // then converted to it.
  for (const auto& [name, odd] :
       {std::pair<const char*, double>{"nan", kNaN}, {"inf", kInf}, {"minus_inf", -kInf}}) {
    const double c[3] = {1, 0.5, 0.25};
    // Each row puts the odd value into a different component and keeps the finite values of c in
    // the other two, so that each component is tried by itself.
    const double oc[3][3] = {{odd, 0.5, 0.25}, {1, odd, 0.25}, {1, 0.5, odd}};
    // The odd value stands first in the lower end of the range, then in the upper end, then in the
    // four reals behind the integer at once. A shaded polygon follows each range, so there is
    // something to draw while that range is the latest one, and a flat polygon closes the file.
    std::vector<rnd::Record> range = {rnd::crange(4, odd, 1, 1, 0.5, 0.5, 0.5, 0.5),
                                      rnd::cpoly(0x10, c, c, 1, band, {-1, 1, 1, -1}),
                                      rnd::crange(4, -1, odd, 1, 0.5, 0.5, 0.5, 0.5),
                                      rnd::cpoly(0x10, c, c, 1, band, {-1, 1, 1, -1}),
                                      rnd::crange(4, -1, 1, 1, odd, odd, odd, odd),
                                      rnd::cpoly(0x10, c, c, 1, band, {-1, 1, 1, -1}),
                                      rnd::cpoly(0, c, c, 0.5, triangle)};
    // Starts with a finite range from -1 to 1, so what is not finite in this file comes from the
    // polygons alone.
    std::vector<rnd::Record> polys = {rnd::crange(4, -1, 1, 1, 0, 0, 0, 0)};
    // The shaded polygon has the odd colour in both places, the flat one only in the second, next
    // to a finite first colour.
    for (const auto& o : oc) {
      polys.push_back(rnd::cpoly(0x10, o, o, 1, band, {-1, 1, 1, -1}));
      polys.push_back(rnd::cpoly(0x01, c, o, 1, triangle));
    }
    // After the six colour components comes the seventh real, tried flat and shaded, and last a
    // single shade among finite ones. The shaded triangles need three shades, one for each vertex.
    polys.push_back(rnd::cpoly(0, c, c, odd, triangle));
    polys.push_back(rnd::cpoly(0x10, c, c, odd, triangle, {0, 1, -1}));
    polys.push_back(rnd::cpoly(0x10, c, c, 1, triangle, {odd, 1, 0.5}));
    seeds.push_back(
        {std::string("range_") + name, rnd::File{rnd::start_without_writer(), range}.bytes()});
    seeds.push_back(
        {std::string("cpoly_") + name, rnd::File{rnd::start_without_writer(), polys}.bytes()});
  }
  return seeds;
}

// Shader objects (".slo"): the example shaders, headers and comments, and each section's
// special cases. The target also reads every input behind a definition line of its own, so a
// few seeds are the sections alone.
Seeds slo_seeds() {
  const S plastic = S("plastic", S::surface)
                        .param_float("Ka", 1)
                        .param_float("Ks", 0.5f)
                        .param_color("specularcolor", {1, 1, 1})
                        .param_point("from", {0, 0, 1}, "world")
                        .param_string("texname", "wood")
                        .param_string("mapname")
                        .header();
  S globals("globals", S::light);
  globals.string("eye");
  // P, N, Ng, Cl, Ci and Os are global variables of the RenderMan shading language and nowhere is
  // not, so known and unknown names both occur. They are declared as points alike, the colours
  // among them too.
  for (const char* g : {"P", "N", "Ng", "Cl", "Ci", "Os", "nowhere"}) {
    globals.symbol({.name = g, .type = S::kPoint, .storage = S::kGlobal, .space = 0, .init_op = 1});
  }
  globals.op("_proc", {0, 1});
  S odd("odd", S::volume);
  odd.param_color("c", {0.5f, 0.25f, 1}, "hsv");
  odd.symbol({.name = "k", .type = S::kColor, .storage = S::kConstant, .constant = 0});
  odd.symbol({.name = "surf", .type = 13, .storage = S::kVariable});
  odd.symbol({.name = "t5", .type = 5, .storage = S::kTemporary, .detail = S::kUniform});
  odd.op("_colortransform", {0, 1});
  // An operator without operands, beside the one above that has two.
  odd.op("_nil", {});

  // Joins the sections without a definition line in front, because the target supplies one. The
  // operators come last, as they do in the whole file.
  const auto sections = [](const S& s) {
    std::string out;
    for (S::Section k :
         {S::strings, S::constants, S::textures, S::symbols, S::arguments, S::operators}) {
      out += s.section_text(k);
    }
    return out;
  };
  // The file cut short: inside its arguments, before its operators, inside and at the end of
  // its last operator line.
  const std::string whole = plastic.text();
  // The cuts are measured from the first _assign in the text, so no name or string of the plastic
  // shader may contain that word. If it did not occur at all, find would give npos and the two
  // cuts based on it would silently return the whole file.
  const std::size_t ops = whole.find("_assign");
  const auto cut = [&](std::size_t n) { return whole.substr(0, n); };
  // In bad_header.slo the definition line has nine zeros between the name and the closing 13,
  // where string_crlf.slo has ten, and its version is 4.0 instead of 3.0. In comments.slo a string
  // itself begins with #, so a line that looks like a comment stands where text is due.
  Seeds seeds = {
      {"cut_in_args.slo", cut(ops - 3)},
      {"cut_before_ops.slo", cut(ops)},
      {"cut_in_last_op.slo", cut(whole.size() - 3)},
      {"cut_line_feed.slo", cut(whole.size() - 1)},
      {"smallest.slo", S("s", S::surface).text()},
      {"untyped.slo", S("u", S::untyped).text()},
      {"plastic.slo", plastic.text()},
      {"pointlight.slo", S("pointlight", S::light)
                             .param_float("intensity", 1)
                             .param_color("lightcolor", {1, 0.9f, 0.75f})
                             .param_point("from", {0, 0, 0})
                             .text()},
      {"dented.slo", S("dented", S::displacement)
                         .param_float("Km", 1)
                         .param_float("power")
                         .param_point("origin")
                         .param_string("mapname", "dents")
                         .text()},
      {"vignette.slo", S("vignette", S::imager).param_float("falloff", 0.25f).text()},
      {"globals.slo", globals.text()},
      {"odd_symbols.slo", odd.text()},
      {"comments.slo",
       "# made by hand\nshader_obj 3.0 2 1\n#\nskipped line\n"
       "c 1 0 0 0 1 0 0 0 0 0 14\n# strings\n2 9\n#world\nabc\n0\n3\n"
       "1\nx 4 5 -1 0 3 1 0 1 0 0 0\n# args\n2\n0\n0\n_assign\t2 0\n"},
      {"string_crlf.slo", "s 0 0 0 0 0 0 0 0 0 0 13\r\n1 6\r\nworld\r\n0\r\n0\r\n0\r\n0\r\n"},
      {"bad_header.slo", "shader_obj 4.0 1 0\nx 0 0 0 0 0 0 0 0 0 13\n0 0\n0\n0\n0\n0\n"},
      {"bad_sections.slo", S("b", S::surface)
                               .param_float("K", 1)
                               .replace(S::constants, "2\n0.5\nnot a number\n")
                               .replace(S::arguments, "3\n0 1\n\n2\n")
                               .replace(S::operators, "_assign\n")
                               .text()},
      {"sections_plastic", sections(plastic)},
      {"sections_globals", sections(globals)},
      {"sections_odd", sections(odd)},
  };
  return seeds;
}

// Configuration files ("rendermn.ini"): defaults, comments, blanks, long lines, name maps.
Seeds defaults_seeds() {
  // In long_line the first 6 + 1017 = 1023 characters are just what fgets stores in a buffer of
  // 1024 bytes, so a reader working in such pieces finds "tail2 rest" at the start of the second
  // one. The repeated key k has two different values, which shows which of them is taken.
  return {
      {"config",
       "# config\n/shaderpath &;/extra\n/standardshaderpath C:\\shaders;D:\\more\n"
       "key  \nkey\t value with  blanks \t\r\nlong_name.slo short.slo\n"},
      {"lines",
       "key\nkey \nkey\t\nkey\r\nkey  \nkey \t\n  \tkey value\nkey \t two  words \t\n"
       "key\rvalue\nkey\r\r value\r\n#key value\n   # key value\nke#y value\n\n   \t \n"
       "Key value\n/shaderpath /a:/b # not a comment\nlast value"},
      {"libraries",
       "/shaderlib/mylib /libs/my.slb\n/shaderlib/conf elsewhere/configured.slb\n"
       "/shaderlib/drv x:\\on_x.slb\n/a/b/c deep\n/solo alone\nk first\nk second\n"},
      {"long_line", "long1 " + std::string(1017, 'v') + "tail2 rest\n"},
      {"ctrl_z", "before 1\r\n\x1a\r\nafter 2\r\n"},
  };
}

// The parameter file as the name map reads it: a long name and the DOS name to open.
Seeds param_seeds() {
  // In the order seed the digit in each value is the number of its line, counted from 0, so a
  // result such as a2 tells which of the repeated keys was used. In split_line, 127 characters
  // come before the key, one less than 128, so a reader that takes 127 at a time starts its next
  // piece at "a split0".
  return {
      {"mappings",
       "# long names and the DOS names to open\n"
       "  long_shader_one.slo   Mapped/One.SLO  anything after\n"
       "\tsub/long_name_two.slo\tTWO.SLO\r\n#commented.slo nope.slo\none_word_only.slo\n"
       "/shaderpath /some/dir\n\n"},
      {"order", "a a0\nb b1\na a2\nc c3\nb b4\na a5\n#a x\none\n"},
      {"split_line", std::string(127, 'x') + "a split0\nb m1\n" + std::string(127, 'x') + "b m2"},
      {"white_space", "\v\fa\v1\f\nb\r2\r\n \t\n"},
  };
}

// Shader libraries (".slb"): a header with the directory's offset, members, a directory.
std::string hex8(long v) {
  // Gives exactly eight digits for values from 0 to 0xffffffff, such as 0000000d for 13. The
  // library layout relies on that width; a larger value would take more digits and push the fields
  // behind it out of place.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08lx", v);
  return buf;
}

// Each member's key is its four character kind followed by its name, so ".sloalpha" is alpha of
// kind ".slo"; a key shorter than four characters makes substr throw. The magic must be four
// characters long as well, since the header is counted as 4 + 8 + 1 = 13 bytes.
std::string library(const Seeds& members, const std::string& magic = "SLOB") {
  std::string body, directory;
  const std::size_t header = 4 + 8 + 1;
  for (const auto& [kind_name, text] : members) {
    // The offset is taken before the text is appended and so marks the member's start. In the
    // members seed alpha lies at 13 and is 11 bytes long, which puts the next member at 24, and
    // its entry reads ".sli00000018beta".
    directory += kind_name.substr(0, 4) + hex8(static_cast<long>(header + body.size())) +
                 kind_name.substr(4) + "\n";
    body += text;
  }
  // By now the body is complete, so header plus body is where the directory begins. That is the
  // offset the header has to carry, which is why the header is put together last.
  return magic + hex8(static_cast<long>(header + body.size())) + "\n" + body + directory + "SLOE\n";
}

// The first two libraries are built by library(), so their offsets agree with their contents. The
// others are written by hand to get forms it does not produce: padded or negative offsets, entries
// with too few digits, CR LF ends, or a directory without its closing line.
Seeds slolib_seeds() {
  // The offset 0000000d is 13. In hex_forms the header is padded to just 13 bytes, so zeta starts
  // there, and its 10 bytes of text put the directory at 23, the 0x17 of that header.
  const std::string entries = ".slo0000000dzeta\nSLOE\n";
  return {
      {"members", library({{".sloalpha", "alpha text\n"},
                           {".slibeta", "beta other kind\n"},
                           {".slobeta", "beta text\n"},
                           {".sloplastic", "plastic 0 0 0 0 0 0 0 0 0 0 13\n"}})},
      {"shaders", library({{".sloa", S("a", S::surface).param_float("Ks", 0.5f).text()},
                           {".sloplastic", S("plastic", S::light).text()}},
                          "SLOL")},
      {"hex_forms", "SLOL  0x17  \nzeta text\n" + entries},
      {"negative", "SLOL-0000001\n"},
      {"negative_member", "SLOB0000000d\n.slo-0000001a\nSLOE\n"},
      {"short_entries", "SLOB0000000d\n.slo0000000\n.sli\n.slo00000000\n.slo00000000a\nSLOE\n"},
      {"crlf_entry", "SLOB0000000d\n.slo00000000a\r\nSLOE\r\n"},
      {"no_end", "SLOB0000000d\n.slo00000000other\n"},
      {"long_entry", "SLOB0000000d\n.slo00000000" + std::string(128, 'n') + "a\nSLOE\n"},
      {"beyond_end", "SLOB7fffffff\n"},
  };
}

// Existing files of the same name are overwritten, but files of seeds that are no longer in the
// list stay in the directory. Returns at the first file that fails, leaving those already written
// in place.
bool write_seeds(const fs::path& dir, const Seeds& seeds) {
  std::error_code ec;
  // The error code is not looked at here: if the directory could not be made, opening the first
  // file in it fails and is reported below.
  fs::create_directories(dir, ec);
  for (const auto& [name, bytes] : seeds) {
    // Binary mode keeps the bytes as they are, which matters for seeds made of CR LF pairs, lone
    // carriage returns, zero bytes and 0x1A.
    std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    // Checked after close, because buffered bytes may be written only then; this one test covers a
    // failed open, write or close.
    if (!f) {
      std::fprintf(stderr, "make_seeds: cannot write %s\n", (dir / name).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

// Doubles, 8 little-endian bytes each, for the number writers: exact ties, the doubles next to
// rounding boundaries, powers of ten, the edges of the exponent forms, the special values.
Seeds g5_seeds() {
  // Turns a list of values into one seed, the doubles one behind the other with nothing between
  // them, so a seed is 8 bytes times the number of values.
  const auto doubles = [](std::initializer_list<double> values) {
    rnd::Bytes b;
    for (double v : values) b.f64(v);
    return b.str();
  };
  using limits = std::numeric_limits<double>;
  const double inf = limits::infinity();
  // At five digits the ties lie exactly halfway and go to the even digit: 12345.5 becomes 12346,
  // 12344.5 becomes 12344 and 1234.25 becomes 1234.2. Among the boundaries, 999995.0 rounds up to
  // 1e+06 while 999994.9 stays at 9.9999e+05.
  return {
      {"ties", doubles({12345.5, 12344.5, 1234.25, 123455000.0, 0.5, 99999.5, -2.5})},
      {"boundaries", doubles({0.000123455, 9.99995e-5, 1.00005, 999995.0, 999994.9, 1e-5, 1e-4, 1e5,
                              1e16, 1e22, 7.7e25, 1.7e-18})},
      {"special", doubles({0.0, -0.0, inf, -inf, limits::quiet_NaN(), -limits::quiet_NaN(),
                           limits::denorm_min(), limits::min(), limits::max()})},
      {"usual", doubles({0.40529, 0.14742, 0.71916, 1.63557, 0.0078243, 1.0 / 3})},
  };
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <fuzz dir>\n");
    return 2;
  }
  const fs::path fuzz = argv[1];
  // Pairs each target's directory, relative to the fuzz directory, with its seeds. The whole array
  // is built before the first file is written.
  const std::pair<fs::path, Seeds> corpora[] = {
      {"catalog/seeds/catalog_fuzzer", catalog_seeds()},
      {"replay/seeds/fuzz_replay", replay_seeds()},
      {"replay/seeds/fuzz_g5", g5_seeds()},
      {"replay/seeds/fuzz_picture", picture_seeds()},
      {"slo/seeds/slo_fuzz", slo_seeds()},
      {"tg/seeds/fuzz_tg_defaults", defaults_seeds()},
      {"tg/seeds/fuzz_tg_param", param_seeds()},
      {"tg/seeds/fuzz_tg_slolib", slolib_seeds()},
  };
  for (const auto& [dir, seeds] : corpora) {
    // Stops at the first corpus that cannot be written; write_seeds has already printed which file
    // it was.
    if (!write_seeds(fuzz / dir, seeds)) return 1;
  }
  return 0;
}
