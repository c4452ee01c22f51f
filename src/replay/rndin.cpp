/*
 * Delivers a file's bytes through one fixed buffer filled from a ByteSource. The unread bytes lie
 * between cur_ and end_, and base_ ties the buffer's front to a file offset, so a seek inside the
 * buffer only moves cur_. When the bytes run out, refill fetches more; a failed refill leaves
 * at_end_ set until a seek outside the buffer clears it.
 */
#include "replay/rndin.h"

#include <algorithm>
#include <limits>

namespace tavrek {

FileSource::FileSource(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
  // The stream reads in large blocks of its own; a second buffer would only copy.
  if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
}

FileSource::~FileSource() {
  if (file_ != nullptr) std::fclose(file_);
}

std::size_t FileSource::read(std::uint8_t* dst, std::size_t size) {
  return std::fread(dst, 1, size, file_);
}

bool FileSource::seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return false;
  return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0;
}

std::size_t MemorySource::read(std::uint8_t* dst, std::size_t size) {
  std::size_t n = std::min(size, data_.size() - pos_);
  if (n > 0) std::memcpy(dst, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

bool MemorySource::seek(std::uint64_t offset) {
  if (offset > data_.size()) return false;
  pos_ = static_cast<std::size_t>(offset);
  return true;
}

RndStream::RndStream(ByteSource& source, std::size_t buffer_size)
    : source_(source),
      buf_(std::make_unique<std::uint8_t[]>(std::max<std::size_t>(buffer_size, 16))),
      capacity_(std::max<std::size_t>(buffer_size, 16)),
      cur_(buf_.get()),
      end_(buf_.get()) {}

bool RndStream::refill(std::size_t need) {
  std::size_t avail = static_cast<std::size_t>(end_ - cur_);
  if (avail >= need) return true;
  if (at_end_) return false;
  std::uint8_t* start = buf_.get();
  std::size_t room = static_cast<std::size_t>(start + capacity_ - end_);
  // Move the unread rest to the front only when the room behind it runs low, so that the first
  // bytes of the file stay in the buffer for the seek back into the header.
  if (room < std::max(need, capacity_ / 2)) {
    // The ranges may overlap, hence memmove. With capacity 16, cur_ at 10, end_ at 12 and need 8,
    // the 2 unread bytes go to the front and base_ grows by 10.
    std::memmove(start, cur_, avail);
    base_ += static_cast<std::uint64_t>(cur_ - start);
    cur_ = start;
    end_ = start + avail;
  }
  // A source may deliver less than asked, so only 0 counts as the end. need must not exceed
  // capacity_: a full buffer would ask for 0 bytes and take the answer for the end.
  while (static_cast<std::size_t>(end_ - cur_) < need) {
    std::size_t got = source_.read(end_, static_cast<std::size_t>(start + capacity_ - end_));
    if (got == 0) {
      at_end_ = true;
      return false;
    }
    end_ += got;
  }
  return true;
}

bool RndStream::read_bytes(std::uint8_t* dst, std::size_t size) {
  while (size > 0) {
    if (cur_ == end_ && !refill(1)) return false;
    std::size_t n = std::min(size, static_cast<std::size_t>(end_ - cur_));
    std::memcpy(dst, cur_, n);
    cur_ += n;
    dst += n;
    size -= n;
  }
  return true;
}

const std::uint8_t* RndStream::take_slow(std::size_t size, std::vector<std::uint8_t>& scratch) {
  if (size <= capacity_) {
    if (!refill(size)) return nullptr;
    const std::uint8_t* p = cur_;
    cur_ += size;
    return p;
  }
  // A shaded polygon of 32767 vertices takes 12 * 32767 = 393204 bytes, more than the default
  // buffer of 262144, so it is gathered here.
  if (scratch.size() < size) scratch.resize(size);
  return read_bytes(scratch.data(), size) ? scratch.data() : nullptr;
}

bool RndStream::skip(std::size_t size) {
  while (size > 0) {
    if (cur_ == end_ && !refill(1)) return false;
    std::size_t n = std::min(size, static_cast<std::size_t>(end_ - cur_));
    cur_ += n;
    size -= n;
  }
  return true;
}

bool RndStream::seek(std::uint64_t offset) {
  std::uint8_t* start = buf_.get();
  // An offset equal to the buffer's end also counts as inside: cur_ meets end_ and the next read
  // refills.
  if (offset >= base_ && offset - base_ <= static_cast<std::uint64_t>(end_ - start)) {
    cur_ = start + (offset - base_);
    return true;
  }
  if (!source_.seek(offset)) return false;
  base_ = offset;
  cur_ = end_ = start;
  at_end_ = false;
  return true;
}

}  // namespace tavrek
