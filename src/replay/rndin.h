// Input of the replay dumper: a source of bytes (a host file or a span of memory) and the
// buffered stream through which the dumper reads the little-endian fields of a replay file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tavrek {

// Little-endian fields at `p`.
inline std::uint16_t load_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::int16_t load_i16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(load_u16(p));
}
inline double load_f64(const std::uint8_t* p) {
  std::uint64_t u;
  std::memcpy(&u, p, 8);
  if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap64(u);
  return std::bit_cast<double>(u);
}

// Where the bytes of a replay file come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to `size` bytes to `dst` and returns how many; 0 at the end or on a failed read.
  virtual std::size_t read(std::uint8_t* dst, std::size_t size) = 0;
  // Positions the source at `offset` bytes from its start; false when that cannot be done.
  virtual bool seek(std::uint64_t offset) = 0;
};

// A host file opened for reading, untranslated; closed when the object goes.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool is_open() const { return file_ != nullptr; }
  std::size_t read(std::uint8_t* dst, std::size_t size) override;
  bool seek(std::uint64_t offset) override;

 private:
  std::FILE* file_;
};

// Bytes in memory that the caller keeps alive (the fuzzer's input, a test's fixture).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> data) : data_(data) {}
  std::size_t read(std::uint8_t* dst, std::size_t size) override;
  bool seek(std::uint64_t offset) override;

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// The replay stream: reads whole fields from a source through a buffer of fixed size, so that
// memory does not grow with the file. Each read delivers all its bytes or returns false (the
// file ended or a read failed); the stream is not used any more after a false.
class RndStream {
 public:
  static constexpr std::size_t kDefaultBuffer = 1 << 18;

  explicit RndStream(ByteSource& source, std::size_t buffer_size = kDefaultBuffer);

  bool read_bytes(std::uint8_t* dst, std::size_t size);
  // The next `size` bytes, read whole: a pointer into the buffer when it holds them (after a
  // refill if need be), else into `scratch`, which grows to take them; nullptr when the file
  // ends or a read fails first. Valid until the next call on the stream.
  const std::uint8_t* take(std::size_t size, std::vector<std::uint8_t>& scratch) {
    if (static_cast<std::size_t>(end_ - cur_) < size) return take_slow(size, scratch);
    const std::uint8_t* p = cur_;
    cur_ += size;
    return p;
  }
  bool skip(std::size_t size);
  // Moves to `offset` bytes from the start of the file.
  bool seek(std::uint64_t offset);

  bool read_u8(std::uint8_t& v) {
    if (cur_ == end_ && !refill(1)) return false;
    v = *cur_++;
    return true;
  }
  bool read_u16(std::uint16_t& v) {
    if (end_ - cur_ < 2 && !refill(2)) return false;
    v = load_u16(cur_);
    cur_ += 2;
    return true;
  }
  bool read_i16(std::int16_t& v) {
    std::uint16_t u;
    if (!read_u16(u)) return false;
    v = static_cast<std::int16_t>(u);
    return true;
  }
  bool read_f64(double& v) {
    if (end_ - cur_ < 8 && !refill(8)) return false;
    v = load_f64(cur_);
    cur_ += 8;
    return true;
  }

 private:
  // Makes at least `need` bytes (no more than the buffer holds) available behind cur_; false
  // when the source ends first.
  bool refill(std::size_t need);
  const std::uint8_t* take_slow(std::size_t size, std::vector<std::uint8_t>& scratch);

  ByteSource& source_;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t capacity_;
  std::uint64_t base_ = 0;  // offset in the file of buf_[0]
  std::uint8_t* cur_;
  std::uint8_t* end_;
  bool at_end_ = false;  // the source has answered 0
};

}  // namespace tavrek
