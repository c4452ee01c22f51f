// End-to-end tests of tavrek under faults: standard output or the picture file that cannot be
// written, mistyped long options, signals during a drawing, and too little memory. Each runs the
// built program in a fresh temporary directory.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

#include "pngread.h"
#include "replay/rndbuilder.h"
#include "support/e2e.h"
#include "support/sanitized.h"

namespace {

const std::string kNoSpace = "No space left on device";
const std::string kCannotWriteOut = "tavrek: cannot write standard output: ";

class TavrekFaults : public ::testing::Test {
 protected:
  e2e::Result run(std::vector<std::string> args, std::optional<long> file_size_limit = {}) {
    return e2e::run(e2e::tavrek_path(), options(std::move(args), file_size_limit));
  }
  // Runs tavrek through the shell with `shell` before it, as in "ulimit -v N; exec tavrek ARGS".
  e2e::Result run_after(const std::string& shell, std::vector<std::string> args,
                        std::optional<long> file_size_limit = {}) {
    return e2e::run("/bin/sh",
                    options(e2e::after_shell(shell, e2e::tavrek_path(), args), file_size_limit));
  }
  e2e::Options options(std::vector<std::string> args, std::optional<long> file_size_limit) {
    e2e::Options o;
    o.args = std::move(args);
    o.cwd = dir_.path();
    o.file_size_limit = file_size_limit;
    return o;
  }
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      names.insert(e.path().filename().string());
    }
    return names;
  }
  e2e::TempDir dir_;
};

rnd::Device device(int xdots, int ydots) {
  rnd::Device d;
  d.xdots = xdots;
  d.ydots = ydots;
  d.pixel_width = 1;
  d.pixel_height = 1;
  return d;
}

// A few coloured triangles on a canvas of the size given.
std::string small_scene(int xdots = 64, int ydots = 48) {
  rnd::File f{rnd::start_with_writer("Faults", device(xdots, ydots)), {}};
  for (int i = 0; i < 8; ++i) {
    f.records.push_back(rnd::poly(0, 16 + 25 * i, 0, {{i * 8, 0}, {xdots, ydots / 2}, {0, ydots}}));
  }
  return f.bytes();
}

// Standard output that cannot take the text or the picture: the run names what failed and ends
// with status 1; a cut file reports both.
TEST_F(TavrekFaults, StandardOutputThatFails) {
  dir_.write("scene.rnd", small_scene());
  dir_.write("cut.rnd", small_scene().substr(0, 200));
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  const Row rows[] = {
      {{"scene"}, kCannotWriteOut + kNoSpace + "\n"},
      {{"--help"}, kCannotWriteOut + kNoSpace + "\n"},
      {{"--version"}, kCannotWriteOut + kNoSpace + "\n"},
      {{}, kCannotWriteOut + kNoSpace + "\n"},
      {{"cut"}, rnd::kReadError + kCannotWriteOut + kNoSpace + "\n"},
      {{"--png", "-", "scene"}, "Cannot write picture file -: " + kNoSpace + "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.err);
    e2e::Result r = run_after(">/dev/full", row.args);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.status, 1);
  }
  // The text dump to a file that reaches the size limit, as on a full disk.
  e2e::Result r = run_after(">dump.txt", {"scene"}, 100);
  EXPECT_EQ(r.err, kCannotWriteOut + "File too large\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir_.read("dump.txt")->size(), 100u);
}

// A picture that cannot be written whole leaves the old one as it was and no temporary file; a
// device is written in place and never removed.
TEST_F(TavrekFaults, PictureFileThatFails) {
  dir_.write("scene.rnd", small_scene(1000, 800));
  dir_.write("out.png", "old picture");
  e2e::Result r = run({"--png", "out.png", "scene"}, 4096);
  EXPECT_EQ(r.err, "Cannot write picture file out.png: File too large\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(dir_.read("out.png") == "old picture");
  EXPECT_EQ(entries(), (std::set<std::string>{"scene.rnd", "out.png"}));

  r = run({"--png", "/dev/full", "scene"});
  EXPECT_EQ(r.err, "Cannot write picture file /dev/full: " + kNoSpace + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  // A directory stays one.
  dir_.mkdir("pictures");
  r = run({"--png", "pictures", "scene"});
  EXPECT_EQ(r.err, "Cannot write picture file pictures: Is a directory\n");
  EXPECT_EQ(r.status, 1);
}

// A picture written whole replaces the old one by its name, keeping its permissions; a link is
// followed, and the file it names is replaced.
TEST_F(TavrekFaults, PictureReplacesTheOldOne) {
  dir_.write("scene.rnd", small_scene());
  dir_.write("out.png", "old picture");
  std::filesystem::permissions(dir_ / "out.png", std::filesystem::perms(0640));
  ASSERT_EQ(run({"--png", "out.png", "scene"}).status, 0);
  EXPECT_TRUE(rnd::decode_png(dir_.read("out.png").value_or("")));
  EXPECT_EQ(std::filesystem::status(dir_ / "out.png").permissions(), std::filesystem::perms(0640));
  // A new picture gets 0666 less the umask.
  e2e::Result r = run_after("umask 027;", {"--png", "new.png", "scene"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::filesystem::status(dir_ / "new.png").permissions(), std::filesystem::perms(0640));

  dir_.mkdir("real");
  dir_.write("real/pic.png", "old picture");
  std::filesystem::create_symlink("real/pic.png", dir_ / "link.png");
  ASSERT_EQ(run({"--png", "./link.png", "scene"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.png"));
  EXPECT_TRUE(rnd::decode_png(dir_.read("real/pic.png").value_or("")));
  EXPECT_EQ(entries(),
            (std::set<std::string>{"scene.rnd", "out.png", "new.png", "real", "link.png"}));
}

// An argument that begins with "--" and is no option of the program ends the run before anything
// is read or written; single-dash options are still passed over.
TEST_F(TavrekFaults, UnknownLongOptions) {
  dir_.write("scene.rnd", small_scene());
  for (const auto& [args, option] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--pgn", "out.png", "scene"}, "--pgn"},
           {{"scene", "--helpme"}, "--helpme"},
           {{"--png=out.png", "scene"}, "--png=out.png"},
           {{"--aspect", "--PNG", "out.png", "scene"}, "--PNG"},
           {{"--pgn", "--help"}, "--pgn"},
       }) {
    e2e::Result r = run(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tavrek: unknown option `" + option + "'; see `tavrek --help'\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(dir_.exists("out.png"));
  }
  e2e::Result r = run({"--help", "--pgn"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run({"-pgn", "--", "scene"}).status, 0);
}

// A replay file big enough that drawing and writing its picture take a while: a canvas of
// 4096 × 4096 covered many times, the last time by thin bands of many colours.
std::string slow_scene() {
  const int side = 4096;
  rnd::File f{rnd::start_without_writer(device(side, side)), {}};
  for (int i = 0; i < 150; ++i) {
    f.records.push_back(rnd::poly(0, i % 256, 0, {{0, 0}, {side, 0}, {side, side}, {0, side}}));
  }
  for (int y = 0; y < side; y += 2) {
    f.records.push_back(rnd::poly(0, (y * 7) % 256, 0, {{0, y}, {side, y + 1}, {0, y + 2}}));
  }
  return f.bytes();
}

// SIGINT, SIGTERM and SIGHUP during the drawing and during the writing of the picture: status
// 128 + the signal, the old picture as it was, no temporary file.
TEST_F(TavrekFaults, SignalsLeaveTheOldPicture) {
  dir_.write("scene.rnd", slow_scene());
  dir_.write("out.png", "old picture");
  const std::set<std::string> before = entries();
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (bool while_writing : {false, true}) {
      SCOPED_TRACE(std::to_string(sig) + (while_writing ? " writing" : " drawing"));
      e2e::Process p(e2e::tavrek_path(), options({"--png", "out.png", "scene"}, {}));
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      bool temp_seen = false;
      while (std::chrono::steady_clock::now() < deadline) {
        temp_seen = entries().size() > before.size();
        if (temp_seen == while_writing) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (!while_writing) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(temp_seen, while_writing);
      p.signal(sig);
      e2e::Result r = p.finish();
      EXPECT_EQ(r.status, 128 + sig) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(dir_.read("out.png") == "old picture");
      EXPECT_EQ(entries(), before);
    }
  }
  // Left alone, the run replaces the picture.
  EXPECT_EQ(run({"--png", "out.png", "scene"}).status, 0);
  EXPECT_TRUE(rnd::decode_png(dir_.read("out.png").value_or("")));
}

using e2e::kSanitized;

// Too little memory, from the smallest limit of address space under which the program starts
// up to one under which the run succeeds: each run ends with status 0, or with status 1 and a
// message, the old picture as it was and no temporary file.
TEST_F(TavrekFaults, LowMemorySweep) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit under ulimit -v";
  dir_.write("scene.rnd", small_scene(3000, 2000));
  dir_.write("out.png", "old picture");
  const std::set<std::string> before = entries();
  auto under = [&](long kib, const std::vector<std::string>& args) {
    return run_after("ulimit -v " + std::to_string(kib) + ";", args);
  };
  long start = 1024;
  while (start < (1l << 22) && under(start, {"--version"}).status != 0) start += start / 16;
  ASSERT_LT(start, 1l << 22) << "tavrek does not start under any limit";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--png", "out.png", "scene"}, {"scene"}, {"--aspect", "--png", "-", "scene"}}) {
    SCOPED_TRACE(args[0]);
    int failures = 0;
    bool succeeded = false;
    for (long kib = start; !succeeded && kib < (1l << 22); kib += std::max(64l, kib / 64)) {
      SCOPED_TRACE(kib);
      e2e::Result r = under(kib, args);
      succeeded = r.status == 0;
      if (!succeeded) {
        ++failures;
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err, "");
      }
      if (succeeded && args[1] == "out.png") {
        EXPECT_TRUE(rnd::decode_png(dir_.read("out.png").value_or("")));
      } else {
        EXPECT_TRUE(dir_.read("out.png") == "old picture");
      }
      EXPECT_EQ(entries(), before);
    }
    EXPECT_TRUE(succeeded);
    // The sweep began low enough to fail (the dump needs little more than the start).
    if (args[0] != "scene") {
      EXPECT_GT(failures, 0);
    }
    dir_.write("out.png", "old picture");
  }
}

}  // namespace
