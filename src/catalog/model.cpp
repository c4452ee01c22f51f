// The catalog model.
#include "catalog/model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "catalog/scanner.h"

namespace {

// What the bucket keeps of an accepted shader: its name (in the bucket's store of names), its
// type code, its source (an index into the bucket's sources) and the hash of its name.
struct bucket_record {
  std::size_t name_offset = 0;
  std::uint32_t name_size = 0;
  int type = 0;
  std::size_t source = 0;
  std::uint64_t hash = 0;
};

// A 64-bit hash of a name, eight bytes at a time.
std::uint64_t name_hash(std::string_view name) {
  constexpr std::uint64_t kMul = 0x9e3779b97f4a7c15u;
  std::uint64_t h = name.size() * kMul;
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  }
  std::uint64_t w = 0;
  std::memcpy(&w, name.data() + i, name.size() - i);
  h = (h ^ w) * kMul;
  h ^= h >> 29;
  h *= kMul;
  return h ^ (h >> 32);
}

// The bucket: every accepted shader, found by name through an open-addressing hash table. Only
// the duplicate rule needs the bucket during a run; the order of a slot's chain (byte-wise by
// name, as std::string compares) is made when bucket_chain asks for it.
class shader_bucket {
 public:
  // The record of `name`, or nullptr.
  bucket_record* find(std::string_view name, std::uint64_t hash) {
    if (table_.empty()) return nullptr;
    const std::uint32_t tag = tag_of(hash);
    for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
      const place_entry e = table_[i];
      if (e.record == 0) return nullptr;
      if (e.tag != tag) continue;
      bucket_record& r = records_[e.record - 1];
      if (name_of(r) == name) return &r;
    }
  }

  // Starts to fetch the place where a lookup of the hash begins, so that it is at hand when the
  // lookup comes (a shader is begun well before it is put into the bucket).
  void prefetch(std::uint64_t hash) const {
    if (!table_.empty()) __builtin_prefetch(&table_[hash & mask()]);
  }

  void insert(std::string_view name, std::uint64_t hash, int type, std::string_view source) {
    if ((records_.size() + 1) * 2 > table_.size()) grow();
    bucket_record& r = records_.emplace_back();
    r.name_offset = names_.size();
    r.name_size = static_cast<std::uint32_t>(name.size());
    names_.append(name);
    r.type = type;
    r.hash = hash;
    set_source(r, source);
    place(hash, static_cast<std::uint32_t>(records_.size()));
  }

  // Gives `r` the source `source`; consecutive records of one source share its text.
  void set_source(bucket_record& r, std::string_view source) {
    if (sources_.empty() || sources_.back() != source) {
      sources_.push_back(copy_with_room(source, 0));
    }
    r.source = sources_.size() - 1;
  }

  const std::string& source_of(const bucket_record& r) const { return sources_[r.source]; }
  std::string_view name_of(const bucket_record& r) const {
    return std::string_view(names_).substr(r.name_offset, r.name_size);
  }
  const std::vector<bucket_record>& records() const { return records_; }

 private:
  // A place of the table: the record (its index + 1; 0 for an empty place) and bits of its
  // name's hash, so that most names that differ are told apart without reading the record.
  struct place_entry {
    std::uint32_t record = 0;
    std::uint32_t tag = 0;
  };

  static std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
  std::size_t mask() const { return table_.size() - 1; }

  void place(std::uint64_t hash, std::uint32_t record) {
    std::size_t i = hash & mask();
    while (table_[i].record != 0) i = (i + 1) & mask();
    table_[i] = place_entry{record, tag_of(hash)};
  }

  void grow() {
    std::vector<place_entry> old(table_.empty() ? 1024 : table_.size() * 2);
    old.swap(table_);
    for (const place_entry& e : old) {
      if (e.record != 0) place(records_[e.record - 1].hash, e.record);
    }
  }

  std::string names_;
  std::vector<bucket_record> records_;
  std::vector<std::string> sources_;
  std::vector<place_entry> table_;
};

struct model_state {
  catalog_shader current;  // the current shader, when `has_current`
  bool has_current = false;
  std::uint64_t current_hash = 0;  // of the current shader's name
  std::string entry_text;          // see current_entry_text
  shader_bucket bucket;
};

model_state the_model;

model_state& state() {
  return the_model;
}

// Copies `s` into `dst`, in the storage `dst` already has when it is large enough; a copy that
// needs more goes through copy_with_room and its out-of-memory report.
void store_text(std::string& dst, std::string_view s) {
  if (s.size() > dst.capacity()) {
    dst = copy_with_room(s, 0);
  } else {
    dst.assign(s);
  }
}

}  // namespace

[[noreturn]] void catalog_error(std::string_view message) {
  err_printf("*** Error: %.*s on line %ld, column %ld of shaders.txt.\n",
             static_cast<int>(message.size()), message.data(), scanner_line(), scanner_column());
  abandon_update();
  dos::exit_program(1);
}

void check_name(std::string_view what, std::string_view name) {
  if (name.empty()) {
    catalog_error("\"\" is an illegal " + std::string(what));
  }
  if (name.size() > kMaxNameLength) {
    catalog_error("the " + std::string(what) + " has too many characters (" +
                  std::to_string(name.size()) + ")");
  }
}

int bucket_slot(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return u - 'A';
  if (u >= 'a' && u <= 'z') return u - 'a';
  if (u >= '0' && u <= '9') return 26 + (u - '0');
  if (u == '_') return 36;
  if (u == '-') return 37;
  catalog_error(std::string("bad character found (") + c + ")");
}

int begin_shader(int type, std::string_view name, std::string_view source) {
  model_state& s = state();
  if (s.has_current) {
    err_printf("*** Error: Duplicate current shader.\n");
    dos::exit_program(1);
  }
  check_name("shader name", name);
  if (type < kShaderLight || type > kShaderTypeMax) {
    err_printf("***\tShader type \"%d\"", type);
    err_printf(" from `%.*s' is out of range (ignored).\n", static_cast<int>(source.size()),
               source.data());
    return -1;
  }
  catalog_shader& shader = s.current;
  store_text(shader.name, name);
  shader.type = type;
  store_text(shader.source, source);
  s.entry_text.clear();
  s.current_hash = name_hash(shader.name);
  s.bucket.prefetch(s.current_hash);
  s.has_current = true;
  return 0;
}

void add_parameter(int type, std::string_view name, std::string_view default_text) {
  model_state& s = state();
  if (!s.has_current) catalog_error("attempted to add a parameter to empty shader");
  check_name("parameter name", name);
  if (type < kParamScalar || type > kParamTypeMax) {
    catalog_error("Nonexistant parameter type \"" + std::to_string(type) + "\"");
  }
  s.entry_text.clear();
  catalog_param& p = s.current.parameters.emplace_back();
  p.type = type;
  store_text(p.name, name);
  store_text(p.default_text, default_text);
}

std::optional<std::string> add_to_bucket(int replace) {
  model_state& s = state();
  if (!s.has_current) catalog_error("attempted to add an empty shader to the bucket");
  const catalog_shader& cur = s.current;
  bucket_slot(cur.name.front());
  const std::uint64_t hash = s.current_hash;
  if (bucket_record* found = s.bucket.find(cur.name, hash)) {
    if (replace != 0) {
      found->type = cur.type;
      s.bucket.set_source(*found, cur.source);
    }
    return s.bucket.source_of(*found);
  }
  s.bucket.insert(cur.name, hash, cur.type, cur.source);
  return std::nullopt;
}

std::string_view current_shader_name() {
  const model_state& s = state();
  return s.has_current ? std::string_view(s.current.name) : std::string_view();
}

const catalog_shader* current_shader() {
  const model_state& s = state();
  return s.has_current ? &s.current : nullptr;
}

void set_current_entry_text(std::string_view text) {
  model_state& s = state();
  if (s.has_current) store_text(s.entry_text, text);
}

std::string_view current_entry_text() {
  return state().entry_text;
}

void discard_current_shader() {
  model_state& s = state();
  if (!s.has_current) return;
  s.current.parameters.clear();
  s.entry_text.clear();
  s.has_current = false;
}

int in_del_list(std::vector<std::optional<std::string>>& list) {
  const model_state& s = state();
  if (!s.has_current) return 0;
  for (std::optional<std::string>& node : list) {
    if (node && *node == s.current.name) {
      node.reset();
      return 1;
    }
  }
  return 0;
}

int in_rep_list(std::vector<slo_file_entry>& list) {
  const model_state& s = state();
  if (!s.has_current) return 0;
  for (slo_file_entry& entry : list) {
    if (entry.name && *entry.name == s.current.name) {
      entry.name.reset();
      discard_current_shader();
      return 1;
    }
  }
  return 0;
}

int catalog_type_code(int visible_type, int is_shader) {
  // Visible codes of Slo_TypetoStr: 1 point, 2 color, 3 scalar, 4 string,
  // 5 surface, 6 light, 7 displacement, 8 volume; all others have no catalog code.
  switch (visible_type) {
    case 1:
      return is_shader ? 0 : kParamPoint;
    case 2:
      return is_shader ? 0 : kParamColor;
    case 3:
      return is_shader ? 0 : kParamScalar;
    case 4:
      return is_shader ? 0 : kParamString;
    case 5:
      return is_shader ? kShaderSurface : -1;
    case 6:
      return is_shader ? kShaderLight : -1;
    case 7:
      return is_shader ? kShaderDisplacement : -1;
    case 8:
      return is_shader ? kShaderVolume : -1;
    default:
      return -1;
  }
}

std::vector<catalog_shader> bucket_chain(int slot) {
  std::vector<catalog_shader> out;
  if (slot < 0 || slot >= kBucketSlots) return out;
  const shader_bucket& bucket = state().bucket;
  for (const bucket_record& record : bucket.records()) {
    const std::string_view name = bucket.name_of(record);
    if (bucket_slot(name.front()) != slot) continue;
    catalog_shader& shader = out.emplace_back();
    shader.name = name;
    shader.type = record.type;
    shader.source = bucket.source_of(record);
  }
  std::sort(out.begin(), out.end(),
            [](const catalog_shader& a, const catalog_shader& b) { return a.name < b.name; });
  return out;
}

void catalog_reset_for_tests() {
  state() = model_state{};
}
