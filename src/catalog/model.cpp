// The catalog model.
#include "catalog/model.h"

#include <array>
#include <functional>
#include <map>
#include <memory>

#include "catalog/scanner.h"

namespace {

// What the bucket keeps of an accepted shader besides its name (the key of its slot's map).
struct bucket_record {
  int type = 0;
  std::string source;
};

// One slot's chain. std::map keeps the names in std::string's order, which is byte-wise
// (char_traits<char> compares as unsigned char), and gives logarithmic insertion and lookup.
using bucket_chain_map = std::map<std::string, bucket_record, std::less<>>;

struct model_state {
  std::unique_ptr<catalog_shader> current;
  std::array<bucket_chain_map, kBucketSlots> bucket;
};

model_state the_model;

model_state& state() {
  return the_model;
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
  if (s.current) {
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
  auto shader = std::make_unique<catalog_shader>();
  shader->name = copy_with_room(name, 0);
  shader->type = type;
  shader->source = copy_with_room(source, 0);
  s.current = std::move(shader);
  return 0;
}

void add_parameter(int type, std::string_view name, std::string_view default_text) {
  model_state& s = state();
  if (!s.current) catalog_error("attempted to add a parameter to empty shader");
  check_name("parameter name", name);
  if (type < kParamScalar || type > kParamTypeMax) {
    catalog_error("Nonexistant parameter type \"" + std::to_string(type) + "\"");
  }
  catalog_param& p = s.current->parameters.emplace_back();
  p.type = type;
  p.name = copy_with_room(name, 0);
  p.default_text = copy_with_room(default_text, 0);
}

std::optional<std::string> add_to_bucket(int replace) {
  model_state& s = state();
  if (!s.current) catalog_error("attempted to add an empty shader to the bucket");
  const catalog_shader& cur = *s.current;
  bucket_chain_map& chain = s.bucket[bucket_slot(cur.name.front())];
  auto it = chain.lower_bound(cur.name);
  if (it != chain.end() && it->first == cur.name) {
    if (replace != 0) {
      it->second.type = cur.type;
      it->second.source = copy_with_room(cur.source, 0);
    }
    return it->second.source;
  }
  chain.emplace_hint(it, copy_with_room(cur.name, 0),
                     bucket_record{cur.type, copy_with_room(cur.source, 0)});
  return std::nullopt;
}

std::string_view current_shader_name() {
  const model_state& s = state();
  return s.current ? std::string_view(s.current->name) : std::string_view();
}

const catalog_shader* current_shader() {
  return state().current.get();
}

void discard_current_shader() {
  state().current.reset();
}

int in_del_list(std::vector<std::optional<std::string>>& list) {
  const model_state& s = state();
  if (!s.current) return 0;
  for (std::optional<std::string>& node : list) {
    if (node && *node == s.current->name) {
      node.reset();
      return 1;
    }
  }
  return 0;
}

int in_rep_list(std::vector<slo_file_entry>& list) {
  const model_state& s = state();
  if (!s.current) return 0;
  for (slo_file_entry& entry : list) {
    if (entry.name && *entry.name == s.current->name) {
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
  for (const auto& [name, record] : state().bucket[slot]) {
    catalog_shader& shader = out.emplace_back();
    shader.name = name;
    shader.type = record.type;
    shader.source = record.source;
  }
  return out;
}

void catalog_reset_for_tests() {
  state() = model_state{};
}
