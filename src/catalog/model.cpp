// The catalog model.
#include "catalog/model.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "slo/slo.h"
#include "util/memory.h"

namespace catalog {
namespace {

// What the bucket keeps of an accepted shader, in 16 bytes: its name (in the bucket's store of
// names; a name has at most 128 bytes), its type code and its source (an index into the
// bucket's sources).
struct bucket_record {
  std::uint64_t name_offset : 48;
  std::uint64_t name_size : 16;
  int type;
  std::uint32_t source;
};

// A 64-bit hash of a name, eight bytes at a time; the last one to eight bytes are read in words
// that may overlap the ones before.
std::uint64_t name_hash(std::string_view name) {
  constexpr std::uint64_t kMul = 0x9e3779b97f4a7c15u;
  const char* const p = name.data();
  const std::size_t n = name.size();
  std::uint64_t h = n * kMul;
  std::size_t i = 0;
  for (; i + 8 < n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  }
  std::uint64_t w = 0;
  if (n >= 8) {
    std::memcpy(&w, p + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t lo;
    std::uint32_t hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    w = lo | std::uint64_t{hi} << 32;
  } else if (n != 0) {
    w = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
        static_cast<unsigned char>(p[n - 1]) << 16;
  }
  h = (h ^ w) * kMul;
  h ^= h >> 29;
  h *= kMul;
  return h ^ (h >> 32);
}

// The bucket slot of a name's first character, or -1 when it has none.
inline int slot_of(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return u - 'A';
  if (u >= 'a' && u <= 'z') return u - 'a';
  if (u >= '0' && u <= '9') return 26 + (u - '0');
  if (u == '_') return 36;
  if (u == '-') return 37;
  return -1;
}

}  // namespace

// The bucket: every accepted shader, found by name through an open-addressing hash table. Only
// the duplicate rule needs the bucket during a run; the order of a slot's chain (byte-wise by
// name, as std::string compares) is made when bucket_chain asks for it.
class Catalog::Bucket {
 public:
  // The record of `name`, or nullptr.
  bucket_record* find(std::string_view name, std::uint64_t hash) {
    if (table_.empty()) return nullptr;
    const std::uint32_t tag = tag_of(hash);
    for (std::size_t i = place_of(tag);; i = (i + 1) & mask()) {
      const place_entry e = table_[i];
      if (e.record == 0) return nullptr;
      if (e.tag != tag) continue;
      bucket_record& r = records_[e.record - 1];
      if (name_of(r) == name) return &r;
    }
  }

  // Starts to fetch the place where a lookup of the hash begins, so that it is at hand when the
  // lookup comes.
  void prefetch(std::uint64_t hash) const {
    if (!table_.empty()) __builtin_prefetch(&table_[place_of(tag_of(hash))]);
  }

  // Room for `shaders` records in all, names of `name_bytes` bytes, without growing.
  void reserve(std::size_t shaders, std::size_t name_bytes) {
    records_.reserve(shaders);
    names_.reserve(name_bytes);
    std::size_t places = std::max<std::size_t>(table_.size(), kFirstPlaces);
    while (places < 2 * shaders) places *= 2;
    if (places > table_.size()) rehash(places);
  }

  void insert(std::string_view name, std::uint64_t hash, int type, std::string_view source) {
    if ((records_.size() + 1) * 2 > table_.size()) {
      rehash(table_.empty() ? kFirstPlaces : 2 * table_.size());
    }
    bucket_record& r = records_.emplace_back();
    r.name_offset = names_.size();
    r.name_size = name.size();
    names_.append(name);
    r.type = type;
    set_source(r, source);
    place(tag_of(hash), static_cast<std::uint32_t>(records_.size()));
  }

  // Gives `r` the source `source`; consecutive records of one source share its text.
  void set_source(bucket_record& r, std::string_view source) {
    if (sources_.empty() || sources_.back() != source) {
      sources_.push_back(util::copy_with_room(source, 0));
    }
    r.source = static_cast<std::uint32_t>(sources_.size() - 1);
  }

  const std::string& source_of(const bucket_record& r) const { return sources_[r.source]; }
  std::string_view name_of(const bucket_record& r) const {
    return std::string_view(names_).substr(r.name_offset, r.name_size);
  }
  const std::vector<bucket_record>& records() const { return records_; }

 private:
  static constexpr std::size_t kFirstPlaces = 1024;

  // A place of the table: the record (its index + 1; 0 for an empty place) and the top 32 bits
  // of its name's hash. The place of a name is taken from the top bits of the tag, so that the
  // table grows without reading the records, and most names that differ are told apart without
  // reading them either.
  struct place_entry {
    std::uint32_t record = 0;
    std::uint32_t tag = 0;
  };

  static std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
  std::size_t mask() const { return table_.size() - 1; }
  std::size_t place_of(std::uint32_t tag) const {
    // The table has 2^k places, k from 10 to 32: the top k bits of the tag.
    return static_cast<std::size_t>((std::uint64_t{tag} << 32) >> (64 - shift_));
  }

  void place(std::uint32_t tag, std::uint32_t record) {
    std::size_t i = place_of(tag);
    while (table_[i].record != 0) i = (i + 1) & mask();
    table_[i] = place_entry{record, tag};
  }

  void rehash(std::size_t places) {
    std::vector<place_entry> old(places);
    old.swap(table_);
    shift_ = std::countr_zero(places);
    for (const place_entry& e : old) {
      if (e.record != 0) place(e.tag, e.record);
    }
  }

  std::string names_;
  std::vector<bucket_record> records_;
  std::vector<std::string> sources_;
  std::vector<place_entry> table_;
  int shift_ = 0;  // log2 of the table's size
};

Status bad_name(std::string_view what, std::string_view name) {
  if (name.empty()) return Status::Corrupt("\"\" is an illegal " + std::string(what));
  if (name.size() > kMaxNameLength) {
    return Status::Corrupt("the " + std::string(what) + " has too many characters (" +
                           std::to_string(name.size()) + ")");
  }
  return Status::OK();
}

Result<int> bucket_slot(char c) {
  const int slot = slot_of(c);
  if (slot >= 0) return slot;
  return Status::Corrupt(std::string("bad character found (") + c + ")");
}

std::string out_of_range_warning(int type, std::string_view source) {
  return "***\tShader type \"" + std::to_string(type) + "\" from `" + std::string(source) +
         "' is out of range (ignored).\n";
}

int catalog_type_code(int visible_type, bool is_shader) {
  switch (visible_type) {
    case SLO_TYPE_POINT:
      return is_shader ? 0 : kParamPoint;
    case SLO_TYPE_COLOR:
      return is_shader ? 0 : kParamColor;
    case SLO_TYPE_SCALAR:
      return is_shader ? 0 : kParamScalar;
    case SLO_TYPE_STRING:
      return is_shader ? 0 : kParamString;
    case SLO_TYPE_SURFACE:
      return is_shader ? kShaderSurface : -1;
    case SLO_TYPE_LIGHT:
      return is_shader ? kShaderLight : -1;
    case SLO_TYPE_DISPLACEMENT:
      return is_shader ? kShaderDisplacement : -1;
    case SLO_TYPE_VOLUME:
      return is_shader ? kShaderVolume : -1;
    default:  // transformation, imager and codes the reader does not know
      return -1;
  }
}

Catalog::Catalog(Reporter* reporter) : reporter_(reporter), bucket_(std::make_unique<Bucket>()) {}

Catalog::~Catalog() = default;

Result<bool> Catalog::begin_shader(int type, std::string_view name, std::string_view source) {
  if (has_current_) return Status::DuplicateCurrent();
  if (Status s = check_name("shader name", name); !s.ok()) return s;
  if (!is_shader_type(type)) {
    if (reporter_ != nullptr) reporter_->warning(out_of_range_warning(type, source));
    return false;
  }
  util::store_text(current_.name, name);
  current_name_ = current_.name;
  current_.type = type;
  util::store_text(current_.source, source);
  entry_text_.clear();
  current_hash_ = name_hash(current_name_);
  bucket_->prefetch(current_hash_);
  has_current_ = true;
  return true;
}

Result<bool> Catalog::begin_shader_from_entry(int type, std::string_view name,
                                              std::string_view source, std::string_view entry_text,
                                              line_end ends) {
  const bool name_in_text =
      name.data() >= entry_text.data() && name.size() <= entry_text.size() &&
      static_cast<std::size_t>(name.data() - entry_text.data()) <= entry_text.size() - name.size();
  if (has_current_ || !is_name_length(name.size()) || !is_shader_type(type) || !name_in_text) {
    Result<bool> made = begin_shader(type, name, source);
    if (made.ok() && *made) set_current_entry_text(entry_text, ends);
    return made;
  }
  // The name stays in the entry text until the whole shader is asked for.
  util::store_text(entry_text_, entry_text);
  entry_line_end_ = ends;
  current_name_ =
      std::string_view(entry_text_)
          .substr(static_cast<std::size_t>(name.data() - entry_text.data()), name.size());
  current_.type = type;
  if (current_.source != source) util::store_text(current_.source, source);
  current_hash_ = name_hash(current_name_);
  bucket_->prefetch(current_hash_);
  in_entry_text_ = true;
  has_current_ = true;
  return true;
}

void read_entry_parameters(std::string_view entry_text, line_end ends,
                           std::vector<catalog_param>& parameters) {
  // Each line after the header is "(%d \"%s\" \"%s\")" with a two-digit code, and the names
  // and texts hold no quote; the text ends with the empty line's break.
  const std::size_t line_break = ends == line_end::crlf ? 2 : 1;
  std::string_view rest = entry_text;
  const std::size_t header_end = rest.find('\n');
  if (header_end == std::string_view::npos) return;
  rest.remove_prefix(header_end + 1);
  for (;;) {
    if (rest.size() < 5 || rest[0] != '(') return;
    const int type = 10 * (rest[1] - '0') + (rest[2] - '0');
    rest.remove_prefix(5);
    const std::size_t name_end = rest.find('"');
    if (name_end == std::string_view::npos || rest.size() - name_end < 3) return;
    const std::string_view name = rest.substr(0, name_end);
    rest.remove_prefix(name_end + 3);
    const std::size_t text_end = rest.find('"');
    if (text_end == std::string_view::npos || rest.size() - text_end < 2 + line_break) return;
    catalog_param& p = parameters.emplace_back();
    p.type = type;
    util::store_text(p.name, name);
    util::store_text(p.default_text, rest.substr(0, text_end));
    rest.remove_prefix(text_end + 2 + line_break);
  }
}

// The codes and names of the entry text are within the rules of add_parameter: the parser's
// match of such an entry keeps them (its rules are derived from is_param_type and
// is_name_length).
void Catalog::take_shader_from_entry() const {
  in_entry_text_ = false;
  util::store_text(current_.name, current_name_);
  current_name_ = current_.name;
  read_entry_parameters(entry_text_, entry_line_end_, current_.parameters);
}

Status Catalog::add_parameter(int type, std::string_view name, std::string_view default_text) {
  if (!has_current_) return Status::Corrupt("attempted to add a parameter to empty shader");
  if (in_entry_text_) take_shader_from_entry();
  if (Status s = check_name("parameter name", name); !s.ok()) return s;
  if (!is_param_type(type)) {
    return Status::Corrupt("Nonexistant parameter type \"" + std::to_string(type) + "\"");
  }
  entry_text_.clear();
  catalog_param& p = current_.parameters.emplace_back();
  p.type = type;
  util::store_text(p.name, name);
  util::store_text(p.default_text, default_text);
  return Status::OK();
}

Result<std::optional<std::string>> Catalog::add_to_bucket(on_duplicate rule) {
  if (!has_current_) return Status::Corrupt("attempted to add an empty shader to the bucket");
  if (slot_of(current_name_.front()) < 0) return bucket_slot(current_name_.front()).take_status();
  if (bucket_record* found = bucket_->find(current_name_, current_hash_)) {
    if (rule == on_duplicate::replace) {
      found->type = current_.type;
      bucket_->set_source(*found, current_.source);
    }
    return std::optional<std::string>(bucket_->source_of(*found));
  }
  bucket_->insert(current_name_, current_hash_, current_.type, current_.source);
  return std::optional<std::string>();
}

std::string_view Catalog::current_shader_name() const {
  return has_current_ ? current_name_ : std::string_view();
}

const catalog_shader* Catalog::current_shader() const {
  if (!has_current_) return nullptr;
  if (in_entry_text_) take_shader_from_entry();
  return &current_;
}

void Catalog::set_current_entry_text(std::string_view text, line_end ends) {
  if (!has_current_) return;
  if (in_entry_text_) take_shader_from_entry();
  util::store_text(entry_text_, text);
  entry_line_end_ = ends;
}

std::string_view Catalog::current_entry_text() const {
  return entry_text_;
}

void Catalog::discard_current_shader() {
  if (!has_current_) return;
  current_.parameters.clear();
  in_entry_text_ = false;
  current_name_ = {};
  entry_text_.clear();
  has_current_ = false;
}

void Catalog::prefetch_bucket(std::string_view name) const {
  bucket_->prefetch(name_hash(name));
}

void Catalog::reserve_bucket(std::size_t shaders) {
  constexpr std::size_t kNameBytes = 24;  // a name of the usual length
  bucket_->reserve(shaders, shaders * kNameBytes);
}

std::vector<catalog_shader> Catalog::bucket_chain(int slot) const {
  std::vector<catalog_shader> out;
  if (slot < 0 || slot >= kBucketSlots) return out;
  for (const bucket_record& record : bucket_->records()) {
    const std::string_view name = bucket_->name_of(record);
    if (slot_of(name.front()) != slot) continue;
    catalog_shader& shader = out.emplace_back();
    shader.name = name;
    shader.type = record.type;
    shader.source = bucket_->source_of(record);
  }
  std::sort(out.begin(), out.end(),
            [](const catalog_shader& a, const catalog_shader& b) { return a.name < b.name; });
  return out;
}

}  // namespace catalog
