// In-process tests of the dumper library: the dump of every cut of a file, sources that deliver
// bytes in small pieces, tiny buffers, the %.5g formatting and the order of the two streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "replay/rndbuilder.h"
#include "replay/rnddump.h"

namespace {

using rnd::Vertex;

// Delivers at most `chunk` bytes a read, as a pipe or a slow device may.
class ChunkSource final : public tavrek::ByteSource {
 public:
  // Only a reference to `data` is kept, so the string must outlive the source.
  ChunkSource(const std::string& data, std::size_t chunk) : data_(data), chunk_(chunk) {}
  std::size_t read(std::uint8_t* dst, std::size_t size) override {
    // The smallest of the three limits wins: with `size` 16, `chunk_` 7 and 3 bytes left, 3 are
    // delivered. Once `pos_` reaches the end the result is 0, which is how the end of the data
    // shows.
    std::size_t n = std::min({size, chunk_, data_.size() - pos_});
    std::memcpy(dst, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  bool seek(std::uint64_t offset) override {
    // An offset equal to the size is accepted and makes the next read return 0. A refused seek
    // leaves both the position and `seeks` as they were.
    if (offset > data_.size()) return false;
    pos_ = static_cast<std::size_t>(offset);
    ++seeks;
    return true;
  }
  int seeks = 0;

 private:
  const std::string& data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

// Keeps both streams and, in `log`, the order in which their pieces arrived.
class LogSink final : public tavrek::TextSink {
 public:
  // Each call gets its own brackets, so `log` also shows how the printer grouped its text, which
  // `out_` alone would hide.
  void out(std::string_view t) override {
    out_ += t;
    log += "O[" + std::string(t) + "]";
  }
  void err(std::string_view t) override {
    err_ += t;
    log += "E[" + std::string(t) + "]";
  }
  std::string out_, err_, log;
};

struct Dumped {
  int result;
  std::string out, err, log;
};

Dumped dump(const std::string& bytes, std::size_t chunk = SIZE_MAX,
            std::size_t stream_buffer = tavrek::RndStream::kDefaultBuffer,
            std::size_t printer_buffer = tavrek::Printer::kDefaultBuffer) {
  ChunkSource source(bytes, chunk);
  tavrek::RndStream stream(source, stream_buffer);
  LogSink sink;
  int result;
  {
    tavrek::Printer printer(sink, printer_buffer);
    result = tavrek::replay_stream(stream, printer);
  }
  return {result, sink.out_, sink.err_, sink.log};
}

// A file with one record of each kind and a few more, all codes known.
rnd::File every_kind(rnd::Start start, int level = 4) {
  const double c[3] = {0.25, 1.0 / 3, 7.5e-8};
  const double e[3] = {1, 0.5, -2.25};
  return {std::move(start),
          {rnd::clear(), rnd::cmap_begin(), rnd::cmap_entry(1, 255, 128, 0), rnd::cmap_end(),
           rnd::poly(3, 4, 5, {{10, 20}, {-3, 400}, {639, 2}}),
           rnd::crange(level, 0.1, 0.9, 2, 1, 0.5, 0.25, 0.75),
           rnd::cpoly(0x10, c, e, 0.5, {{1, 2}, {700, 3}}, {0.125, 99999.5}),
           rnd::cpoly(0x01, c, e, 1.5, {{5, 6}}), rnd::packet(1, 2, 3, 6, "pixels"), rnd::clear()}};
}

TEST(Dump, CutAtEveryByteWithWriter) {
  rnd::File f = every_kind(rnd::start_with_writer("Rendertest 1.0"));
  std::string bytes = f.bytes();
  for (std::size_t len = 0; len <= bytes.size(); ++len) {
    std::string cut = bytes.substr(0, len);
    auto want = f.cut_at(len);
    for (std::size_t chunk : {SIZE_MAX, std::size_t{1}}) {
      Dumped d = dump(cut, chunk);
      SCOPED_TRACE("length " + std::to_string(len) + " chunk " + std::to_string(chunk));
      EXPECT_EQ(d.out, want.out);
      EXPECT_EQ(d.err, want.err);
      EXPECT_EQ(d.result, want.status == 0 ? 1 : 0);
    }
  }
}

TEST(Dump, CutAtEveryByteWithoutWriter) {
  rnd::Device dev;
  dev.level = 3;
  rnd::File f = every_kind(rnd::start_without_writer(dev), 3);
  std::string bytes = f.bytes();
  for (std::size_t len = 0; len <= bytes.size(); ++len) {
    std::string cut = bytes.substr(0, len);
    auto want = f.cut_at(len);
    // One byte a read and a 16-byte buffer, smaller than the header, so that cuts are also tried
    // with the return to offset 28 going through the source.
    Dumped d = dump(cut, 1, 16);
    SCOPED_TRACE("length " + std::to_string(len));
    EXPECT_EQ(d.out, want.out);
    EXPECT_EQ(d.err, want.err);
    EXPECT_EQ(d.result, want.status == 0 ? 1 : 0);
  }
}

// A file of many random records, dumped through every combination of small pieces and small
// buffers, prints exactly what the plain dump prints.
TEST(Dump, PiecesAndBuffersDoNotChangeTheDump) {
  // The seed is fixed, so a failing run can be repeated.
  std::mt19937 rng(7);
  // Covers the signed 16-bit range: 0 gives -32768 and 65535 gives 32767.
  auto coord = [&] { return static_cast<int>(rng() % 65536) - 32768; };
  // Scaling a 32-bit number by a power of two between 1 and 2^-63 spreads the values over many
  // magnitudes, so both the plain and the exponent form of %.5g turn up.
  auto real = [&] { return std::ldexp(static_cast<double>(rng()), -static_cast<int>(rng() % 64)); };
  rnd::File f{rnd::start_without_writer(), {}};
  for (int i = 0; i < 3000; ++i) {
    // From 0 to 13 vertices, so polygons without any are included.
    std::vector<Vertex> v(rng() % 14);
    for (auto& p : v) p = {coord(), coord()};
    std::vector<double> s(v.size());
    for (auto& x : s) x = real();
    const double c[3] = {real(), real(), real()};
    switch (rng() % 5) {
      case 0:
        f.records.push_back(rnd::poly(rng() % 65536, coord(), coord(), v));
        break;
      case 1:
        f.records.push_back(rnd::cpoly(rng() % 65536, c, c, real(), v, s));
        break;
      case 2:
        f.records.push_back(
            rnd::crange(4, real(), real(), coord(), real(), real(), real(), real()));
        break;
      case 3: {
        // The length starts at 1 because a packet of length 0 is a read error and would end the
        // dump early. Up to 300 bytes of pixel data also outgrow the two smaller stream buffers
        // below.
        int n = 1 + static_cast<int>(rng() % 300);
        f.records.push_back(rnd::packet(coord(), coord(), coord(), n, std::string(n, 'p')));
        break;
      }
      default:
        f.records.push_back(rnd::cmap_entry(coord(), coord(), coord(), coord()));
    }
  }
  std::string bytes = f.bytes();
  std::string want = f.dump();
  Dumped whole = dump(bytes);
  // Stops here if the plain dump is already wrong, since the 36 combinations below would only
  // repeat that failure.
  ASSERT_EQ(whole.out, want);
  EXPECT_EQ(whole.err, "");
  EXPECT_EQ(whole.result, 1);
  for (std::size_t chunk : {1, 3, 7, 4096}) {
    // An odd size such as 61 is no multiple of an 8-byte value, so buffer ends fall inside fields
    // as well as between them.
    for (std::size_t sbuf : {16, 61, 4096}) {
      for (std::size_t pbuf : {1, 45, 1000}) {
        Dumped d = dump(bytes, chunk, sbuf, pbuf);
        EXPECT_EQ(d.out, want) << chunk << " " << sbuf << " " << pbuf;
        EXPECT_EQ(d.result, 1);
      }
    }
  }
}

// Without the writer mark the stream goes back to offset 28: from its buffer when the first
// bytes are still there, else through the source.
TEST(Dump, SeekBackIntoTheHeader) {
  rnd::File f{rnd::start_without_writer(), {rnd::clear()}};
  std::string bytes = f.bytes();
  {
    ChunkSource source(bytes, SIZE_MAX);
    tavrek::RndStream stream(source);
    tavrek::StringSink sink;
    tavrek::Printer printer(sink);
    EXPECT_EQ(tavrek::replay_stream(stream, printer), 1);
    // The first read brought in the whole file, so offset 28 is still in the buffer and the source
    // is never asked to seek.
    EXPECT_EQ(source.seeks, 0);
  }
  {
    ChunkSource source(bytes, 1);
    // The 40-byte header does not fit in 16 bytes, so going back has to reach the source, exactly
    // once.
    tavrek::RndStream stream(source, 16);
    tavrek::StringSink sink;
    {
      tavrek::Printer printer(sink);
      EXPECT_EQ(tavrek::replay_stream(stream, printer), 1);
    }
    EXPECT_EQ(source.seeks, 1);
    EXPECT_EQ(sink.out_, f.dump());
  }
}

// The message for an unknown code comes after the text before it and before the text after it.
TEST(Dump, StandardOutputIsHandedOverBeforeEachMessage) {
  // The middle record is the single code byte 11, which has no text on standard output; its
  // message shows 2000 + 11 = 2011.
  rnd::File f{rnd::start_without_writer(), {rnd::clear(), {"\x0b", "", {}}, rnd::cmap_end()}};
  Dumped d = dump(f.bytes());
  std::string head = f.start.text + "RDCLEAR: clear screen\n";
  EXPECT_EQ(d.log, "O[" + head + "]E[Unknown record code 2011\n]O[RDCMAPE: End color map\n" +
                       rnd::max_text(0, 0) + "]");
  // An unknown code is reported but does not make the replay fail.
  EXPECT_EQ(d.result, 1);

  std::string cut = f.bytes() + "\x0a";  // an RDPOLY cut after its code byte
  // The text waiting before the read error is handed over first as well, and no "Max X,Y" line
  // follows it.
  d = dump(cut);
  EXPECT_EQ(d.log, "O[" + head + "]E[Unknown record code 2011\n]O[RDCMAPE: End color map\n]E[" +
                       rnd::kReadError + "]");
}

TEST(Dump, AFailedDumpLeavesNothingForTheNext) {
  rnd::File f{rnd::start_without_writer(), {rnd::clear()}};
  std::string bytes = f.bytes();
  EXPECT_EQ(dump(bytes + "\x08").result, 0);
  Dumped d = dump(bytes);
  EXPECT_EQ(d.err, "");
  EXPECT_EQ(d.result, 1);
}

// play_new_rnd called by itself, on a stream behind a header it is handed.
TEST(Dump, PlayNewRndBehindTheHeader) {
  rnd::File f{rnd::start_with_writer("W"), {rnd::poly(0, 0, 0, {{4, 9}})}};
  std::string bytes = f.bytes();
  tavrek::Header header;
  std::memcpy(header.data(), bytes.data(), header.size());
  std::string rest = bytes.substr(40);
  tavrek::MemorySource source({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()});
  tavrek::RndStream stream(source);
  tavrek::StringSink sink;
  {
    tavrek::Printer printer(sink);
    EXPECT_EQ(tavrek::play_new_rnd(stream, header, printer), 1);
  }
  EXPECT_EQ(sink.out_, f.dump());
  EXPECT_EQ(sink.err_, "");
}

// Each play_new_rnd is a dump of its own: a failed one (which prints no message: that is its
// caller's) leaves nothing that changes the next (the fuzzer's first finding was its own
// harness reading a flag left from the input before).
TEST(Dump, PlayNewRndCallsStandAlone) {
  std::string whole = rnd::start_without_writer().bytes;
  std::string cut = whole.substr(0, 43);  // device parameters cut short
  tavrek::Header header;
  std::memcpy(header.data(), whole.data(), header.size());
  auto play = [&](const std::string& bytes) {
    tavrek::MemorySource source(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    tavrek::RndStream stream(source);
    tavrek::Header skipped;
    EXPECT_TRUE(stream.read_bytes(skipped.data(), skipped.size()));
    tavrek::StringSink sink;
    int result;
    {
      tavrek::Printer printer(sink);
      result = tavrek::play_new_rnd(stream, header, printer);
    }
    EXPECT_EQ(sink.err_, "");
    return result;
  };
  EXPECT_EQ(play(cut), 0);
  EXPECT_EQ(play(whole), 1);
  EXPECT_EQ(play(cut), 0);
}

std::string g5(double v) {
  tavrek::StringSink sink;
  {
    tavrek::Printer p(sink, 40);
    p.g5(v);
  }
  return sink.out_;
}

TEST(Format, G5IsPrintfsG5) {
  // Several values sit on rounding edges: 999995 is an exact tie that carries into the next
  // exponent and prints 1e+06, while 999994.9 stays 9.9999e+05. For the NaNs, whatever printf
  // writes, sign included, is the reference.
  const double special[] = {0.0,
                            -0.0,
                            0.3,
                            1.0 / 3,
                            99999.5,
                            999995,
                            999994.9,
                            0.000123455,
                            0.0001,
                            0.00001,
                            1e100,
                            -1e-100,
                            123456789,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::quiet_NaN()};
  for (double v : special) EXPECT_EQ(g5(v), rnd::fmt("%.5g", v)) << v;
  std::mt19937_64 rng(11);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t u = rng();
    // Random bits taken as a double reach all exponents, and now and then a NaN, but seldom a
    // number of everyday size.
    double any = std::bit_cast<double>(u);
    ASSERT_EQ(g5(any), rnd::fmt("%.5g", any));
    // This fills that gap: a quotient of 0 to 2000000 by 1 to 100000, whose nonzero results run
    // from 1e-05 to 2e+06 and so cross both places where %.5g changes form, 0.0001 and 100000.
    double usual = static_cast<double>(u % 2000001) / static_cast<double>(1 + (u >> 44) % 100000);
    ASSERT_EQ(g5(usual), rnd::fmt("%.5g", usual));
  }
}

TEST(Format, IntegersAsPrintf) {
  tavrek::StringSink sink;
  {
    // With a buffer of one byte, even a single number is longer than the buffer, and the pieces
    // must still arrive whole and in order.
    tavrek::Printer p(sink, 1);
    p.num(-32768);
    p.ch(' ');
    p.num(2255);
    p.ch(' ');
    p.unum(65535);
    p.text(" and a text longer than the buffer");
  }
  EXPECT_EQ(sink.out_, "-32768 2255 65535 and a text longer than the buffer");
}

}  // namespace
