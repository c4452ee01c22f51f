// The DOS platform layer against real temporary directories: streams.

#include "dos/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dos/fault.h"
#include "dos/internal.h"
#include "dos_support.h"
#include "support/e2e.h"

namespace {

using namespace dostest;

// ---- Streams --------------------------------------------------------------------------------

TEST(DosStreams, TextAndBinaryBytesOnDisk) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  dos::File* f = dos::fopen(d + "\\t.txt", "wt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos::fputs("a\nb\r\n", f), 0);
  EXPECT_EQ(dos::fputc('\n', f), '\n');
  EXPECT_EQ(dos::fprintf(f, "%d|%.2f|%s\n", 42, 1.5, "x"), 10);
  EXPECT_EQ(dos::fwrite("z\n", 2, f), 2u);
  EXPECT_EQ(dos::ftell(f), 23);
  EXPECT_EQ(dos::fclose(f), 0);
  EXPECT_EQ(t.read("t.txt"), "a\r\nb\r\r\n\r\n42|1.50|x\r\nz\r\n");

  f = dos::fopen(d + "\\b.bin", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos::fputs("a\nb\r\n\x1a", f), 0);
  EXPECT_EQ(dos::fclose(f), 0);
  EXPECT_EQ(t.read("b.bin"), "a\nb\r\n\x1a");

  t.write("in.txt", std::string("l1\r\nl2\rX\r\r\n\n\x1a"
                                "after\n",
                                17));
  EXPECT_EQ(slurp(d + "\\in.txt", "rt"), "l1\nl2\rX\r\n\n");
  EXPECT_EQ(slurp(d + "\\in.txt", "rb"), std::string("l1\r\nl2\rX\r\r\n\n\x1a"
                                                     "after\n",
                                                     17));

  f = dos::fopen(d + "\\in.txt", "rt");
  ASSERT_NE(f, nullptr);
  char line[64];
  ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "l1\n");
  EXPECT_EQ(dos::ftell(f), 4);  // bytes on disk
  ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "l2\rX\r\n");
  ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "\n");
  EXPECT_FALSE(dos::feof(f));
  EXPECT_EQ(dos::fgets(line, sizeof line, f), nullptr);
  EXPECT_TRUE(dos::feof(f));
  EXPECT_EQ(dos::fgetc(f), dos::kEOF);  // nothing after the Ctrl-Z is read
  EXPECT_EQ(dos::ftell(f), 12);
  dos::rewind(f);
  EXPECT_FALSE(dos::feof(f));
  char buf[32];
  EXPECT_EQ(dos::fread(buf, sizeof buf, f), 10u);
  EXPECT_EQ(std::string(buf, 10), "l1\nl2\rX\r\n\n");
  EXPECT_TRUE(dos::feof(f));
  EXPECT_EQ(dos::fseek(f, 8, SEEK_SET), 0);
  EXPECT_EQ(dos::fgetc(f), '\r');
  EXPECT_EQ(dos::fgetc(f), '\n');
  EXPECT_EQ(dos::fclose(f), 0);
}

TEST(DosStreams, TextTranslationAcrossBufferBoundaries) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  // CR LF pairs and lone CRs at every position around the 64 KiB refill points.
  std::string disk, want;
  for (int i = 0; i < 200000; ++i) {
    int k = i % 7;
    if (k == 3) {
      disk += "\r\n";
      want += '\n';
    } else if (k == 5) {
      disk += '\r';
      want += '\r';
    } else {
      disk += static_cast<char>('a' + i % 26);
      want += disk.back();
    }
  }
  disk[65535] = '\r';  // CR as the last byte of the first buffer, LF first of the next
  disk[65536] = '\n';
  want.clear();
  for (std::size_t i = 0; i < disk.size(); ++i) {
    if (disk[i] == '\r' && i + 1 < disk.size() && disk[i + 1] == '\n') continue;
    want += disk[i];
  }
  disk += "\r";  // a CR at the very end passes through
  want += "\r";
  t.write("big.txt", disk);
  EXPECT_EQ(slurp(d + "\\big.txt", "rt"), want);
  dos::File* f = dos::fopen(d + "\\big.txt", "rt");
  ASSERT_NE(f, nullptr);
  std::string via_fgets;
  char line[100];
  while (dos::fgets(line, 37, f) != nullptr) via_fgets += line;
  EXPECT_EQ(via_fgets, want);
  EXPECT_EQ(dos::ftell(f), static_cast<long>(disk.size()));
  dos::rewind(f);
  std::string via_fread(want.size() + 10, '\0');
  EXPECT_EQ(dos::fread(via_fread.data(), via_fread.size(), f), want.size());
  via_fread.resize(want.size());
  EXPECT_EQ(via_fread, want);
  dos::fclose(f);
  // Large text writes keep every LF translated across the buffer boundary.
  std::string lines;
  for (int i = 0; i < 30000; ++i) lines += "line\n";
  ASSERT_TRUE(put(d + "\\out.txt", "wt", lines));
  std::string expect;
  for (int i = 0; i < 30000; ++i) expect += "line\r\n";
  EXPECT_EQ(t.read("out.txt"), expect);
}

// What a copy through text streams would change in the bytes read untranslated: a line feed
// without its CR or a Ctrl-Z, wherever the reads split the bytes (a CR LF across two reads is
// no bare line feed).
TEST(DosStreams, TextCopyCheckOfUntranslatedReads) {
  struct Case {
    std::string bytes;
    bool changes;
  };
  const Case cases[] = {
      {"", false},          {"\r\n", false}, {"(1 \"a\")\r\n\r\n", false},
      {"a\rb\r", false},  // a lone CR stays a lone CR
      {"\r\r\n", false},    {"\n", true},    {"a\r\nb\n", true},
      {"a\r\r\n\nb", true}, {"a\x1a", true}, {"\x1a\r\n", true},
  };
  e2e::TempDir t;
  const std::string path = dos_of(t.path()) + "\\copy.txt";
  for (const Case& c : cases) {
    // The same bytes again behind 65,535 others, so that a read of 64 KiB ends after their
    // first byte, and amid others, where the reads check 64 bytes at a time.
    const std::string filler(64 * 1024 - 1, 'x');
    const std::string amid(1000, 'y');
    for (const std::string& bytes :
         {c.bytes, filler + c.bytes, amid + c.bytes + amid, amid + "z" + c.bytes + amid}) {
      t.write("copy.txt", bytes);
      for (const std::size_t chunk :
           {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{64 * 1024}}) {
        dos::File* f = dos::fopen(path, "rb");
        ASSERT_NE(f, nullptr);
        dos::watch_text_copy(f);
        std::vector<char> buf(chunk);
        while (dos::fread(buf.data(), chunk, f) != 0) {
        }
        const dos::TextCopyCheck check = dos::text_copy_check(f);
        EXPECT_EQ(check.bytes, static_cast<long long>(bytes.size())) << chunk;
        EXPECT_EQ(check.changes, c.changes) << chunk << " " << bytes.size();
        dos::fclose(f);
      }
    }
  }
}

// Reading and writing go a block at a time; whatever the sizes asked for and wherever the line
// ends, CRs and Ctrl-Z bytes fall, the bytes are those of one byte at a time.
TEST(DosStreams, BlockWiseReadsAndWritesMatchByteWiseOnes) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  std::mt19937 rng(3);
  const char alphabet[] = "abcdefgh\n\n\r\r\x1a";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  std::string disk;
  for (int i = 0; i < 300000; ++i) disk += i % 23 == 0 ? alphabet[pick(rng)] : 'a' + i % 7;
  for (std::size_t i = 0; i < disk.size(); i += 997) disk[i] = '\n';
  std::string plain = disk;  // no Ctrl-Z: text mode reads it all
  for (char& c : plain) {
    if (c == '\x1a') c = 'z';
  }
  t.write("mixed", plain);

  // What each mode reads: every byte, or CR LF as LF up to the first Ctrl-Z.
  const auto text_of = [](const std::string& bytes) {
    std::string s;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i) {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      s += bytes[i];
    }
    return s;
  };
  t.write("ctrlz", disk);
  for (const char* file : {"mixed", "ctrlz"}) {
    const std::string bytes = *t.read(file);
    for (std::string_view mode : {"rb", "rt"}) {
      SCOPED_TRACE(std::string(file) + " " + std::string(mode));
      const std::string want = mode == "rb" ? bytes : text_of(bytes);
      for (int size : {2, 3, 9, 16, 17, 33, 100, 5000}) {
        dos::File* f = dos::fopen(d + "\\" + file, mode);
        std::vector<char> line(static_cast<std::size_t>(size) + 8, '#');
        std::string got;
        for (;; std::fill(line.begin(), line.end(), '#')) {
          if (dos::fgets(line.data(), size, f) == nullptr) break;
          const std::size_t n = std::strlen(line.data());
          if (mode == "rb" && n == 0) break;  // a NUL byte: strlen cannot see past it
          ASSERT_LT(n, static_cast<std::size_t>(size));
          // Nothing after the terminating NUL is written.
          for (std::size_t k = n + 1; k < line.size(); ++k) ASSERT_EQ(line[k], '#') << k;
          got.append(line.data(), n);
        }
        dos::fclose(f);
        EXPECT_EQ(got, want) << size;
      }
      for (std::size_t chunk : {1u, 7u, 16u, 4099u, 65536u, 100000u}) {
        dos::File* f = dos::fopen(d + "\\" + file, mode);
        std::string got;
        std::vector<char> buf(chunk);
        for (std::size_t n; (n = dos::fread(buf.data(), chunk, f)) != 0;) got.append(buf.data(), n);
        EXPECT_TRUE(dos::feof(f));
        dos::fclose(f);
        EXPECT_EQ(got, want) << chunk;
      }
    }
  }

  // Text writes in pieces of every size give each LF as CR LF.
  std::string expect;
  for (char c : plain) {
    if (c == '\n') expect += '\r';
    expect += c;
  }
  for (std::size_t piece : {1u, 15u, 16u, 17u, 5000u, 70000u}) {
    dos::File* f = dos::fopen(d + "\\out", "wt");
    for (std::size_t i = 0; i < plain.size(); i += piece) {
      const std::size_t n = std::min(piece, plain.size() - i);
      ASSERT_EQ(dos::fwrite(plain.data() + i, n, f), n);
    }
    ASSERT_EQ(dos::fclose(f), 0);
    EXPECT_EQ(t.read("out"), expect) << piece;
  }
}

// The in-place window of an untranslated read stream: what is buffered and not read; consume
// takes bytes of it as fread would, and asking for more than it holds ends the program.
TEST(DosStreams, InPlaceWindowAndItsBounds) {
  e2e::TempDir t;
  t.write("w", "line one\nline two\n");
  const std::string d = dos_of(t.path());
  dos::File* f = dos::fopen(d + "\\w", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(dos::read_window(f).empty());  // nothing is read from the host for it
  EXPECT_EQ(dos::fgetc(f), 'l');
  EXPECT_EQ(dos::read_window(f), "ine one\nline two\n");
  dos::consume(f, 8);
  EXPECT_EQ(dos::read_window(f), "line two\n");
  EXPECT_DEATH(dos::consume(f, 10), "consume: 10 bytes asked of a window of 9");
  dos::consume(f, 9);
  EXPECT_EQ(dos::fgetc(f), dos::kEOF);
  dos::fclose(f);
  f = dos::fopen(d + "\\w", "rt");
  EXPECT_EQ(dos::fgetc(f), 'l');
  EXPECT_TRUE(dos::read_window(f).empty());  // a text stream has none
  EXPECT_DEATH(dos::consume(f, 1), "window of 0");
  dos::consume(f, 0);
  dos::fclose(f);
}

TEST(DosStreams, DefaultMode) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  ASSERT_EQ(dos::default_mode(), dos::Mode::text);
  ASSERT_TRUE(put(d + "\\a", "w", "x\n"));
  EXPECT_EQ(t.read("a"), "x\r\n");
  dos::set_default_mode(dos::Mode::binary);
  ASSERT_TRUE(put(d + "\\b", "w", "x\n"));
  ASSERT_TRUE(put(d + "\\c", "wt", "x\n"));
  EXPECT_EQ(slurp(d + "\\c", "r"), "x\r\n");
  dos::set_default_mode(dos::Mode::text);
  EXPECT_EQ(t.read("b"), "x\n");
  EXPECT_EQ(t.read("c"), "x\r\n");
  EXPECT_EQ(slurp(d + "\\c", "r"), "x\n");
  EXPECT_EQ(dos::fopen(d + "\\c", "q"), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

TEST(DosStreams, MemoryStreams) {
  dos::File* f = dos::memopen(std::string("a\r\nb\r\x1a"
                                          "c",
                                          7),
                              "r");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(dos::stream_host_path(f).empty());
  std::string s;
  for (int c; (c = dos::fgetc(f)) != dos::kEOF;) s += static_cast<char>(c);
  EXPECT_EQ(s, "a\nb\r");
  EXPECT_TRUE(dos::feof(f));
  EXPECT_EQ(dos::fputc('x', f), dos::kEOF);
  EXPECT_EQ(dos::fclose(f), 0);
  f = dos::memopen(std::string("a\r\nb\r\x1a"
                               "c",
                               7),
                   "rb");
  char buf[16];
  EXPECT_EQ(dos::fread(buf, sizeof buf, f), 7u);
  dos::rewind(f);
  ASSERT_NE(dos::fgets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "a\r\n");
  dos::fclose(f);
}

TEST(DosStreams, ReadWriteAndAppend) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  t.write("f", "0123456789");
  dos::File* f = dos::fopen(d + "\\F", "r+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos::stream_host_path(f), t.path() + "/f");
  EXPECT_EQ(dos::fgetc(f), '0');
  EXPECT_EQ(dos::fgetc(f), '1');
  EXPECT_EQ(dos::fseek(f, 0, SEEK_CUR), 0);
  EXPECT_EQ(dos::fputs("ab", f), 0);
  EXPECT_EQ(dos::ftell(f), 4);
  EXPECT_EQ(dos::fseek(f, -1, SEEK_END), 0);
  EXPECT_EQ(dos::fgetc(f), '9');
  EXPECT_EQ(dos::truncate(f, 5), 0);
  EXPECT_EQ(dos::fsync(f), 0);
  EXPECT_EQ(dos::fclose(f), 0);
  EXPECT_EQ(t.read("f"), "01ab4");
  f = dos::fopen(d + "\\f", "ab");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos::fputs("XY", f), 0);
  EXPECT_EQ(dos::ftell(f), 7);
  EXPECT_EQ(dos::fseek(f, 0, SEEK_SET), 0);
  EXPECT_EQ(dos::fputs("Z", f), 0);  // append: always at the end
  EXPECT_EQ(dos::fgetc(f), dos::kEOF);
  EXPECT_TRUE(dos::ferror(f));
  dos::clearerr(f);
  EXPECT_EQ(dos::fclose(f), 0);
  EXPECT_EQ(t.read("f"), "01ab4XYZ");
  t.mkdir("dir");
  EXPECT_EQ(dos::fopen(d + "\\DIR", "r"), nullptr);
  EXPECT_EQ(errno, EISDIR);
}

TEST(DosStreams, WriteThroughSendsEachCallAsOneWrite) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  dos::File* f = dos::fopen(d + "\\w.txt", "wt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(dos::fputs("pending\n", f), 0);
  EXPECT_EQ(t.read("w.txt"), "");  // buffered
  dos::set_write_through(f, true);
  dos::fault::arm(0);
  EXPECT_EQ(dos::fputs("entry one\nline two\n", f), 0);
  EXPECT_EQ(t.read("w.txt"), "pending\r\nentry one\r\nline two\r\n");
  EXPECT_EQ(dos::fault::operations(), 2);  // the pending bytes, then the call's bytes
  std::string big(200000, 'x');
  big += '\n';
  EXPECT_EQ(dos::fwrite(big.data(), big.size(), f), big.size());
  EXPECT_EQ(dos::fault::operations(), 3);
  EXPECT_EQ(dos::fprintf(f, "%s\n", "p"), 2);
  EXPECT_EQ(dos::fault::operations(), 4);
  EXPECT_EQ(t.read("w.txt")->size(), 30u + 200002u + 3u);
  EXPECT_EQ(dos::fclose(f), 0);
}

// Runs `body` in a child process limited to `limit` bytes a file (SIGXFSZ ignored); the
// child's exit status is body's result.
int in_limited_child(long limit, int (*body)(const std::string&), const std::string& dir) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(limit);
    ::setrlimit(RLIMIT_FSIZE, &rl);
    ::_exit(body(dir));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(DosStreams, ShortWriteIsDetected) {
  e2e::TempDir t;
  // Buffered: the failure shows at the flush, and fclose reports it too.
  EXPECT_EQ(in_limited_child(
                100,
                [](const std::string& d) -> int {
                  dos::File* f = dos::fopen(d + "\\a", "wb");
                  if (f == nullptr) return 1;
                  std::string s(1000, 'x');
                  if (dos::fwrite(s.data(), s.size(), f) != s.size()) return 2;  // buffered
                  if (dos::ferror(f)) return 3;
                  if (dos::fflush(f) != dos::kEOF || errno != EFBIG) return 4;
                  if (!dos::ferror(f)) return 5;
                  if (dos::fputs("more", f) != 0) return 6;  // buffered again
                  if (dos::fclose(f) != dos::kEOF || errno != EFBIG) return 7;
                  return 0;
                },
                dos_of(t.path())),
            0);
  EXPECT_EQ(t.read("a")->size(), 100u);
  // Direct (larger than the buffer) and write-through: fewer bytes, kEOF.
  EXPECT_EQ(in_limited_child(
                150,
                [](const std::string& d) -> int {
                  dos::File* f = dos::fopen(d + "\\b", "wb");
                  if (f == nullptr) return 1;
                  std::string s(100000, 'y');
                  if (dos::fwrite(s.data(), s.size(), f) != 150) return 2;
                  if (!dos::ferror(f)) return 3;
                  dos::clearerr(f);
                  dos::set_write_through(f, true);
                  if (dos::fputs("z", f) != dos::kEOF || errno != EFBIG) return 4;
                  if (dos::fputc('z', f) != dos::kEOF) return 5;
                  if (dos::fprintf(f, "%d", 1) >= 0) return 6;
                  dos::fclose(f);
                  return 0;
                },
                dos_of(t.path())),
            0);
  EXPECT_EQ(t.read("b")->size(), 150u);
}

TEST(DosStreams, FinishClosesAndFlushesOpenStreams) {
  e2e::TempDir t;
  std::string d = dos_of(t.path());
  dos::File* f = dos::fopen(d + "\\a", "wt");
  dos::File* g = dos::fopen(d + "\\b", "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(g, nullptr);
  dos::fputs("one\n", f);
  dos::fputs("two\n", g);
  EXPECT_EQ(dos::finish(3), 3);
  EXPECT_EQ(t.read("a"), "one\r\n");
  EXPECT_EQ(t.read("b"), "two\n");
  EXPECT_EQ(dos::fclose(f), dos::kEOF);  // already released
}

}  // namespace
