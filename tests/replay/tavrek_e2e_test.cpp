// End-to-end tests of tavrek: replay files written by the builder, the program run on them, its
// standard output, standard error and exit status compared exactly.
#include <gtest/gtest.h>

#include <filesystem>

#include "pngread.h"
#include "replay/rndbuilder.h"
#include "support/e2e.h"
#include "support/files.h"

namespace {

using rnd::Vertex;

const std::string kStartText =
    "Written by:\nRendertest 1.0\n"
    "Type=1 File level=4\n"
    "Device parameters:\nxdots,ydots=640,480 number of colors=256\n"
    "        maxintensity=255 number of shades=64 pixel width,height =6,5\n\n"
    "SHADERDFILE=640,480,6,5,256,255,64\n\n";

class Tavrek : public ::testing::Test {
 protected:
  // Writes `bytes` as "scene.rnd" and runs tavrek on "scene".
  e2e::Result run_on(const std::string& bytes) {
    dir_.write("scene.rnd", bytes);
    return run({"scene"});
  }
  e2e::Result run(std::vector<std::string> args) {
    e2e::Options o;
    o.args = std::move(args);
    o.cwd = dir_.path();
    return e2e::run(e2e::tavrek_path(), o);
  }
  void expect(const e2e::Result& r, const std::string& out, const std::string& err, int status) {
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, status);
  }
  e2e::TempDir dir_;
};

// Each record kind, alone behind the start of a file, and the exact text it prints.
TEST_F(Tavrek, RecordTable) {
  const double c[3] = {1, 0.5, 0.125};
  const double e[3] = {2, 1e10, -0.0};
  struct Row {
    rnd::Record record;
    std::string text;
    std::string max;
  };
  const Row rows[] = {
      {rnd::clear(), "RDCLEAR: clear screen\n", "0,0"},
      {rnd::cmap_begin(), "RDCMAPB: begin color map\n", "0,0"},
      {rnd::cmap_entry(3, 255, -1, 0), "index=3 rgb=255,-1,0\n", "0,0"},
      {rnd::cmap_end(), "RDCMAPE: End color map\n", "0,0"},
      {rnd::poly(65535, -5, 7, {{1, 2}, {30, -4}, {-32768, 32767}}),
       "RDPOLY: polygon\n flags=65535 colour=-5 ecolour=7  number of vertices=3\n"
       "1,2 30,-4 -32768,32767 \n",
       "30,32767"},
      {rnd::crange(4, 0.25, 1e-7, -3, 1.0 / 3, 123456.7, 0, 0.5),
       "RDCRANGE: continuous color range\namb=0.5 min,max=0.25,1e-07, stretch=-3\n"
       "rgb=0.33333,1.2346e+05,0\n",
       "0,0"},
      {rnd::cpoly(0x11, c, e, 0.75, {{10, 20}, {30, 40}}, {0.1, 100000}),
       "RDCPOLY: continuous colour polygon\nflags=17 colour rgb=1,0.5,0.125 ecolour "
       "rgb=2,1e+10,-0\nshade factor=0.75 number of vertices=2\n10,20,0.1 30,40,1e+05 \n",
       "30,40"},
      {rnd::cpoly(0x0f, c, e, 3, {{-1, 8}}),
       "RDCPOLY: continuous colour polygon\nflags=15 colour rgb=1,0.5,0.125 ecolour "
       "rgb=2,1e+10,-0\nshade factor=3 number of vertices=1\n-1,8 \n",
       "0,8"},
      {rnd::packet(5, -6, 3, 4, "abcd"),
       "Packets: At\tx=5,\ty=-6\tpixel data 4 bytes is repeated 3 times\n", "0,0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.record.text, row.text);  // the builder agrees with the golden text
    rnd::Start s = rnd::start_with_writer("Rendertest 1.0");
    ASSERT_EQ(s.text, kStartText);
    expect(run_on(s.bytes + row.record.bytes),
           kStartText + row.text + "\nMax X,Y = " + row.max + "\n", "", 0);
  }
}

TEST_F(Tavrek, WholeFileWithWriterMark) {
  const double c[3] = {0.2, 0.4, 0.6};
  rnd::File f{
      rnd::start_with_writer("Brastel renderer"),
      {rnd::clear(), rnd::cmap_begin(), rnd::cmap_entry(0, 0, 0, 0), rnd::cmap_entry(1, 10, 20, 30),
       rnd::cmap_end(), rnd::poly(0, 1, 2, {{100, 5}, {7, 200}, {50, 50}}),
       rnd::crange(4, 0, 1, 1, 0.5, 0.5, 0.5, 0.2),
       rnd::cpoly(0x10, c, c, 1, {{300, 1}, {2, 2}, {3, 250}}, {0.1, 0.2, 0.3}),
       rnd::packet(0, 0, 1, 3, "xyz")}};
  e2e::Result r = run_on(f.bytes());
  expect(r, f.dump(), "", 0);
  EXPECT_NE(r.out.find("\nMax X,Y = 300,250\n"), std::string::npos);
}

// Without the mark the device parameters begin at offset 28, inside the 40-byte header; any
// byte other than "W" at offset 27 counts as no mark.
TEST_F(Tavrek, WholeFileWithoutWriterMark) {
  rnd::Device d;
  d.type = 200;
  d.level = 255;
  d.xdots = -1;
  d.pixel_height = 11;
  d.pixel_width = 22;
  for (char mark : {'w', '\0', 'X'}) {
    rnd::File f{rnd::start_without_writer(d, mark), {rnd::clear(), rnd::poly(0, 0, 0, {{1, 1}})}};
    e2e::Result r = run_on(f.bytes());
    expect(r, f.dump(), "", 0);
    EXPECT_EQ(r.out.substr(0, 9), "Type=200 ");
    EXPECT_NE(r.out.find("pixel width,height =22,11\n"), std::string::npos);
    EXPECT_NE(r.out.find("SHADERDFILE=-1,480,22,11,256,255,64\n"), std::string::npos);
  }
}

TEST_F(Tavrek, EndsRightAfterTheDeviceParameters) {
  rnd::Start s = rnd::start_with_writer("Rendertest 1.0");
  expect(run_on(s.bytes), kStartText + "\nMax X,Y = 0,0\n", "", 0);
  rnd::Start s2 = rnd::start_without_writer();
  expect(run_on(s2.bytes), s2.text + "\nMax X,Y = 0,0\n", "", 0);
}

// A writer string with no NUL in its 70 bytes prints those 70 bytes.
TEST_F(Tavrek, WriterStringWithoutNul) {
  std::string writer(70, 'a');
  writer[69] = 'Z';
  rnd::Start s = rnd::start_with_writer(writer);
  ASSERT_EQ(s.bytes.size(), 128u);
  e2e::Result r = run_on(s.bytes);
  expect(r, "Written by:\n" + writer + "\n" + rnd::device_text({}) + "\nMax X,Y = 0,0\n", "", 0);
}

TEST_F(Tavrek, AmbIsReadFromFileLevelFourOn) {
  for (int level : {0, 3, 4, 5}) {
    SCOPED_TRACE(level);
    rnd::Device d;
    d.level = level;
    // A level-3 record has no amb field, so the clear behind it is read as the next record.
    rnd::File f{rnd::start_without_writer(d),
                {rnd::crange(level, 1, 2, 3, 4, 5, 6, 0.123456), rnd::clear()}};
    e2e::Result r = run_on(f.bytes());
    expect(r, f.dump(), "", 0);
    EXPECT_NE(r.out.find(level >= 4 ? "amb=0.12346 " : "amb=0.3 "), std::string::npos);
  }
}

TEST_F(Tavrek, ShadeValuesOnlyWithFlagBit0x10) {
  const double c[3] = {0, 0, 0};
  rnd::Record shaded = rnd::cpoly(0x10, c, c, 0, {{1, 2}, {3, 4}}, {0.5, 0.25});
  rnd::Record plain = rnd::cpoly(0xffef, c, c, 0, {{1, 2}, {3, 4}});
  EXPECT_EQ(shaded.bytes.size(), plain.bytes.size() + 16);
  rnd::File f{rnd::start_without_writer(), {shaded, plain, rnd::clear()}};
  e2e::Result r = run_on(f.bytes());
  expect(r, f.dump(), "", 0);
  EXPECT_NE(r.out.find("\n1,2,0.5 3,4,0.25 \n"), std::string::npos);
  EXPECT_NE(r.out.find("flags=65519 "), std::string::npos);
  EXPECT_NE(r.out.find("\n1,2 3,4 \nRDCLEAR"), std::string::npos);
}

// Unknown codes: only the code byte is consumed, the message goes to standard error with the
// byte's value plus 2000, and the dump goes on.
TEST_F(Tavrek, UnknownCodes) {
  rnd::Start s = rnd::start_without_writer();
  std::string bytes = s.bytes;
  std::string err;
  for (int b : {0, 1, 2, 3, 4, 5, 11, 15, 16, 127, 128, 255}) {
    bytes += static_cast<char>(b);
    err += "Unknown record code " + std::to_string(2000 + b) + "\n";
  }
  rnd::Record clear = rnd::clear();
  bytes += clear.bytes;
  expect(run_on(bytes), s.text + clear.text + rnd::max_text(0, 0), err, 0);
  // Code byte 11 followed by what looks like a record: that is the next record.
  rnd::Record p = rnd::poly(1, 2, 3, {{9, 9}});
  expect(run_on(s.bytes + "\x0b" + p.bytes), s.text + p.text + rnd::max_text(9, 9),
         "Unknown record code 2011\n", 0);
}

TEST_F(Tavrek, CutInTheHeader) {
  std::string bytes = rnd::start_with_writer("Rendertest 1.0").bytes;
  for (std::size_t len : {0, 1, 27, 39}) {
    expect(run_on(bytes.substr(0, len)), "", "Error reading replay file header.", 1);
  }
}

TEST_F(Tavrek, NotAReplayFile) {
  std::string bytes = rnd::start_with_writer("Rendertest 1.0").bytes;
  std::string wrong = bytes;
  wrong[26] = '\r';  // "\r\r" instead of "\r\n"
  expect(run_on(wrong), "", "Not a rendering file, or old incompatible format.", 1);
  wrong = bytes;
  wrong[0] = 'c';
  expect(run_on(wrong), "", "Not a rendering file, or old incompatible format.", 1);
  expect(run_on(std::string(200, '\0')), "", "Not a rendering file, or old incompatible format.",
         1);
}

TEST_F(Tavrek, CutInTheWriterString) {
  std::string bytes = rnd::start_with_writer("Rendertest 1.0").bytes;
  for (std::size_t len : {40, 41, 109}) {
    expect(run_on(bytes.substr(0, len)), "", rnd::kReadError, 1);
  }
}

TEST_F(Tavrek, CutInTheDeviceParameters) {
  std::string with = rnd::start_with_writer("Rendertest 1.0").bytes;
  for (std::size_t len : {110, 111, 120, 127}) {
    expect(run_on(with.substr(0, len)), "Written by:\nRendertest 1.0\n", rnd::kReadError, 1);
  }
  std::string without = rnd::start_without_writer().bytes;
  ASSERT_EQ(without.size(), 46u);
  for (std::size_t len : {40, 41, 45}) {
    expect(run_on(without.substr(0, len)), "", rnd::kReadError, 1);
  }
}

// A file cut inside each kind of record prints the dump before that record, no "Max X,Y" line,
// the error message, and ends with status 1.
TEST_F(Tavrek, CutInsideEachRecordKind) {
  const double c[3] = {0.5, 0.5, 0.5};
  const rnd::Record kinds[] = {
      rnd::cmap_entry(1, 2, 3, 4),
      rnd::poly(1, 2, 3, {{4, 5}, {6, 7}}),
      rnd::crange(4, 1, 2, 3, 4, 5, 6, 7),
      rnd::cpoly(0x10, c, c, 1, {{1, 1}, {2, 2}}, {0.5, 0.75}),
      rnd::cpoly(0, c, c, 1, {{1, 1}, {2, 2}}),
      rnd::packet(1, 2, 3, 10, "0123456789"),
  };
  rnd::Start s = rnd::start_with_writer("Rendertest 1.0");
  rnd::Record lead = rnd::poly(0, 0, 0, {{90, 80}});
  for (const rnd::Record& k : kinds) {
    // Behind the code byte, in the middle of a field, and one byte short of the end.
    for (std::size_t keep : {std::size_t{1}, std::size_t{4}, k.bytes.size() - 1}) {
      SCOPED_TRACE(k.text + " keep " + std::to_string(keep));
      expect(run_on(s.bytes + lead.bytes + k.bytes.substr(0, keep)), kStartText + lead.text,
             rnd::kReadError, 1);
    }
  }
}

TEST_F(Tavrek, PacketOfLengthZeroOrNegativeIsAReadError) {
  rnd::Start s = rnd::start_without_writer();
  for (int length : {0, -1, -32768}) {
    SCOPED_TRACE(length);
    expect(run_on(s.bytes + rnd::packet(1, 2, 3, length, "").bytes + std::string(64, '\x06')),
           s.text, rnd::kReadError, 1);
  }
}

// Pixel data longer than 4000 bytes is read past whole.
TEST_F(Tavrek, LongPacketIsReadPastWhole) {
  rnd::Start s = rnd::start_without_writer();
  rnd::File f{s,
              {rnd::packet(1, 2, 3, 4001, std::string(4001, '\x0a')),
               rnd::packet(4, 5, 6, 32767, std::string(32767, '\x0d')), rnd::clear()}};
  expect(run_on(f.bytes()), f.dump(), "", 0);
}

TEST_F(Tavrek, MaxXYWithOnlyNegativeCoordinates) {
  const double c[3] = {0, 0, 0};
  rnd::File f{rnd::start_without_writer(),
              {rnd::poly(0, 0, 0, {{-1, -1}, {-32768, -5}}), rnd::cpoly(0, c, c, 0, {{-7, -8}})}};
  e2e::Result r = run_on(f.bytes());
  expect(r, f.dump(), "", 0);
  EXPECT_TRUE(r.out.ends_with("\nMax X,Y = 0,0\n"));
  // Max X and Max Y are kept apart, and by signed comparison.
  rnd::File g{rnd::start_without_writer(), {rnd::poly(0, 0, 0, {{-3, 12}, {65, -32768}})}};
  r = run_on(g.bytes());
  EXPECT_TRUE(r.out.ends_with("\nMax X,Y = 65,12\n"));
}

// More than 10 vertices are all read and printed.
TEST_F(Tavrek, LargePolygons) {
  std::vector<Vertex> v;
  std::vector<double> s;
  for (int i = 0; i < 20000; ++i) {
    v.push_back({i - 10000, (i * 7) % 3000});
    s.push_back(i / 7.0);
  }
  const double c[3] = {0.1, 0.2, 0.3};
  rnd::File f{rnd::start_with_writer("big"),
              {rnd::poly(0, 0, 0, v), rnd::cpoly(0x10, c, c, 1, v, s),
               rnd::poly(0, 0, 0, {v.begin(), v.begin() + 11}), rnd::clear()}};
  e2e::Result r = run_on(f.bytes());
  expect(r, f.dump(), "", 0);
  EXPECT_TRUE(r.out.ends_with("\nMax X,Y = 9999,2999\n"));
}

// A negative vertex count prints its header line and no vertices, and reads none (nor shade
// values).
TEST_F(Tavrek, NegativeVertexCount) {
  const double c[3] = {0, 0, 0};
  rnd::Start s = rnd::start_without_writer();
  rnd::Record p = rnd::poly(0, 1, 2, {}, -3);
  rnd::Record q = rnd::cpoly(0x10, c, c, 0, {}, {}, -1);
  EXPECT_EQ(p.text, "RDPOLY: polygon\n flags=0 colour=1 ecolour=2  number of vertices=-3\n\n");
  rnd::File f{s, {p, q, rnd::poly(0, 0, 0, {}), rnd::clear()}};
  expect(run_on(f.bytes()), f.dump(), "", 0);
}

TEST_F(Tavrek, NoArgument) {
  expect(run({}), " Must include rnd file as argument \n", "", 0);
}

TEST_F(Tavrek, OnlyOtherOptions) {
  expect(run({"-x"}), " Must include rnd file as argument \n", "", 0);
  expect(run({"-a", "-B", "-", "-?x"}), "", "\nUsage: tavrek <render-filename>\n", 0);
  expect(run({"-a", "-B", "-", "--"}), " Must include rnd file as argument \n", "", 0);
}

TEST_F(Tavrek, UsageWinsWherever) {
  dir_.write("scene.rnd", rnd::start_without_writer().bytes);
  const std::string usage = "\nUsage: tavrek <render-filename>\n";
  expect(run({"-?"}), "", usage, 0);
  expect(run({"scene", "-?"}), "", usage, 0);
  expect(run({"-?", "scene"}), "", usage, 0);
  expect(run({"missing", "-z", "-?", "-q"}), "", usage, 0);
}

TEST_F(Tavrek, OtherOptionsArePassedOver) {
  rnd::Start s = rnd::start_without_writer();
  dir_.write("scene.rnd", s.bytes);
  expect(run({"-v", "scene", "-X", "-"}), s.text + rnd::max_text(0, 0), "", 0);
}

TEST_F(Tavrek, TheLastNameCounts) {
  rnd::Start s = rnd::start_without_writer();
  dir_.write("b.rnd", s.bytes);
  expect(run({"a", "b"}), s.text + rnd::max_text(0, 0), "", 0);
  expect(run({"b", "a"}), "", "Cannot open rendering replay file:\na", 1);
}

TEST_F(Tavrek, CannotOpen) {
  expect(run({"nothing"}), "", "Cannot open rendering replay file:\nnothing", 1);
  // The name as typed: without ".rnd", even when it already ends so.
  expect(run({"x.rnd"}), "", "Cannot open rendering replay file:\nx.rnd", 1);
  expect(run({"sub/dir/x"}), "", "Cannot open rendering replay file:\nsub/dir/x", 1);
}

// A name that opens but cannot be read (here a directory) fails at the header.
TEST_F(Tavrek, UnreadableFile) {
  dir_.mkdir("folder.rnd");
  expect(run({"folder"}), "", "Error reading replay file header.", 1);
}

// ".rnd" is appended, also to a name that ends in it; only when that names nothing does a name
// ending in ".rnd", in any case, open the file it names, and never a directory.
TEST_F(Tavrek, NamesEndingInRnd) {
  rnd::Start s = rnd::start_without_writer();
  rnd::Start w = rnd::start_with_writer("Rendertest 1.0");
  const std::string plain = s.text + rnd::max_text(0, 0);
  const std::string written = w.text + rnd::max_text(0, 0);
  dir_.write("x.rnd.rnd", s.bytes);
  dir_.write("x.rnd", w.bytes);
  expect(run({"x.rnd"}), plain, "", 0);  // x.rnd.rnd exists: that one
  expect(run({"x"}), written, "", 0);
  dir_.write("y.rnd", w.bytes);
  expect(run({"y.rnd"}), written, "", 0);
  expect(run({dir_ / "y.rnd"}), written, "", 0);
  expect(run({"y.RND"}), "", "Cannot open rendering replay file:\ny.RND", 1);  // no y.RND
  dir_.write("Z.RND", w.bytes);
  dir_.write("q.Rnd", w.bytes);
  expect(run({"Z.RND"}), written, "", 0);
  expect(run({"./q.Rnd"}), written, "", 0);
  dir_.write("Z.RND.rnd", s.bytes);
  expect(run({"Z.RND"}), plain, "", 0);  // Z.RND.rnd exists: that one
  dir_.mkdir("d.rnd");
  expect(run({"d.rnd"}), "", "Cannot open rendering replay file:\nd.rnd", 1);
  dir_.mkdir("e.rnd.rnd");  // the name with ".rnd" exists, though as a directory
  dir_.write("e.rnd", w.bytes);
  expect(run({"e.rnd"}), "", "Error reading replay file header.", 1);
}

// An argument beginning with "/" is a file name: here an absolute host path.
TEST_F(Tavrek, SlashNamesAreFileNames) {
  rnd::Start s = rnd::start_without_writer();
  dir_.write("deep/scene.rnd", s.bytes);
  expect(run({dir_ / "deep/scene"}), s.text + rnd::max_text(0, 0), "", 0);
  expect(run({"/no/such/dir/scene"}), "", "Cannot open rendering replay file:\n/no/such/dir/scene",
         1);
}

// Names of any length work (no 100-byte buffer limits them).
TEST_F(Tavrek, LongNames) {
  rnd::Start s = rnd::start_without_writer();
  std::string name(200, 'n');
  std::string path = "a/" + std::string(150, 'd') + "/" + name;
  dir_.write(path + ".rnd", s.bytes);
  expect(run({path}), s.text + rnd::max_text(0, 0), "", 0);
}

rnd::Device small_device() {
  rnd::Device d;
  d.xdots = 8;
  d.ydots = 6;
  d.pixel_width = 2;
  d.pixel_height = 1;
  return d;
}

// A white square on black: --png writes its picture and prints nothing; "-" is standard output.
TEST_F(Tavrek, PngWritesThePicture) {
  rnd::File f{rnd::start_with_writer("Rendertest 1.0", small_device()),
              {rnd::poly(0, 15, 15, {{2, 1}, {6, 1}, {6, 5}, {2, 5}})}};
  dir_.write("scene.rnd", f.bytes());
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--png", "out.png", "scene"},
                                             {"scene", "--png", "out.png"},
                                             {"--png", "out.png", "scene.rnd"}}) {
    expect(run(args), "", "", 0);
    auto image = rnd::decode_png(dir_.read("out.png").value_or(""));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 8);
    ASSERT_EQ(image->height, 6);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(image->at(x, y), x >= 2 && x < 6 && y >= 1 && y < 5 ? 0xffffffu : 0u);
      }
    }
  }
  e2e::Result piped = run({"--png", "-", "scene"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, dir_.read("out.png").value_or("?"));
  // --aspect: pixels twice as wide as high make the picture twice as wide.
  expect(run({"--aspect", "--png", "wide.png", "scene"}), "", "", 0);
  auto wide = rnd::decode_png(dir_.read("wide.png").value_or(""));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 16);
  EXPECT_EQ(wide->height, 6);
  EXPECT_EQ(wide->at(3, 1), 0u);
  EXPECT_EQ(wide->at(4, 1), 0xffffffu);
}

// A cut file writes what was drawn before the cut and ends as the dump does; files that do not
// open or are no replay files write no picture.
TEST_F(Tavrek, PngFailures) {
  rnd::File f{rnd::start_without_writer(small_device()),
              {rnd::poly(0, 15, 15, {{0, 0}, {4, 0}, {4, 4}, {0, 4}})}};
  dir_.write("scene.rnd",
             f.bytes() + rnd::poly(0, 12, 12, {{0, 0}, {8, 0}, {8, 6}}).bytes.substr(0, 5));
  expect(run({"--png", "cut.png", "scene"}), "", rnd::kReadError, 1);
  auto image = rnd::decode_png(dir_.read("cut.png").value_or(""));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->at(1, 1), 0xffffffu);

  struct Row {
    std::vector<std::string> args;
    std::string bytes;
    std::string err;
  };
  const std::string header_cut = f.bytes().substr(0, 30);
  const Row rows[] = {
      {{"--png", "x.png", "missing"}, "", "Cannot open rendering replay file:\nmissing"},
      {{"--png", "x.png", "scene"}, header_cut, "Error reading replay file header."},
      {{"--png", "x.png", "scene"},
       std::string(64, 'x'),
       "Not a rendering file, or old incompatible format."},
      {{"--png", "x.png", "scene"}, f.bytes().substr(0, 41), rnd::kReadError},
      {{"scene", "--png"}, f.bytes(), "tavrek: --png needs the name of a picture file\n"},
      {{"--png", "no/such/dir/x.png", "scene"},
       f.bytes(),
       "Cannot write picture file no/such/dir/x.png: No such file or directory\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.err);
    dir_.write("scene.rnd", row.bytes);
    if (row.bytes.empty()) std::filesystem::remove(dir_ / "scene.rnd");
    expect(run(row.args), "", row.err, 1);
    EXPECT_FALSE(dir_.exists("x.png"));
  }
}

TEST_F(Tavrek, HelpAndVersion) {
  e2e::Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("Usage: tavrek [options] name\n")) << help.out;
  for (const char* option : {"--png FILE", "--aspect", "-?", "--help", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.out.find('\r'), std::string::npos);
  expect(run({"--version"}), "tavrek 1.0.0\n", "", 0);
  // They do nothing else, wherever they stand; the first of them and -? answers.
  dir_.write("scene.rnd", rnd::start_without_writer().bytes);
  expect(run({"scene", "--version", "--help"}), "tavrek 1.0.0\n", "", 0);
  expect(run({"--png", "x.png", "scene", "--help"}), help.out, "", 0);
  EXPECT_FALSE(dir_.exists("x.png"));
  expect(run({"-?", "--help"}), "", "\nUsage: tavrek <render-filename>\n", 0);
  // Other long options are errors (more of them in tavrek_faults_test).
  expect(run({"--helpme", "scene"}), "", "tavrek: unknown option `--helpme'; see `tavrek --help'\n",
         1);
}

// The picture in examples/ is what tavrek draws of examples/scene.rnd.
TEST_F(Tavrek, ExamplePicture) {
  const std::filesystem::path examples = std::filesystem::path(KV_SOURCE_DIR) / "examples";
  expect(run({"--png", "scene.png", (examples / "scene").string()}), "", "", 0);
  auto drawn = rnd::decode_png(dir_.read("scene.png").value_or(""));
  auto committed = rnd::decode_png(e2e::read_file(examples / "scene.png").value_or(""));
  ASSERT_TRUE(drawn);
  ASSERT_TRUE(committed);
  EXPECT_EQ(drawn->width, 320);
  EXPECT_EQ(drawn->height, 200);
  EXPECT_EQ(drawn->width, committed->width);
  EXPECT_EQ(drawn->height, committed->height);
  EXPECT_TRUE(drawn->rgb == committed->rgb);
}

}  // namespace
