/*
 * Parses shader files on reading threads and hands the definitions to the search. The preparer's
 * callback turns a file's bytes into a list of definitions, taken unpacks that list, and recycle
 * puts released definitions into a mutex-guarded pool from which the callback draws again. Each
 * worker number has its own reader state.
 */
#include "kolvane/read_ahead.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "kolvane/library.h"
#include "kolvane/search_path.h"
#include "slo/sloahead.h"
#include "slo/slostate.h"

struct shader_read_ahead::spares {
  static constexpr std::size_t kKept = 256;  // more than the reading window holds

  std::mutex mutex;
  std::vector<slo_defptr> defs;

  // Null when the pool is empty. The lock covers both the test and the pop, so two workers cannot
  // take the same definition.
  slo_defptr take() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (defs.empty()) return nullptr;
    slo_defptr def = std::move(defs.back());
    defs.pop_back();
    return def;
  }
};

namespace {

struct shaders_ahead : dos::Prepared {
  std::vector<slo_defptr> defs;
};

// What a thread reads of one file with `helper`, as the search reads it: a shader file from its
// start, a library member by member after its directory.
std::unique_ptr<dos::Prepared> read_shaders(SloState& helper, shader_read_ahead::spares& spares,
                                            const std::string& path, const std::string& bytes) {
  const bool library = is_library_name(path);
  if (!library &&
      (path.size() < 5 || !is_slo_extension(std::string_view(path).substr(path.size() - 4)))) {
    return nullptr;
  }
  const dos::LocalStream stream(bytes, "rb");
  if (stream.get() == nullptr) return nullptr;
  auto out = std::make_unique<shaders_ahead>();
  if (!library) {
    out->defs.push_back(Slo_ReadAhead(helper, stream.get(), spares.take()));
    return out;
  }
  const library_directory dir = read_library_directory(stream.get());
  if (!dir.damage.empty()) return nullptr;
  out->defs.reserve(dir.members.size());
  for (const ShaderLibMember& member : dir.members) {
    // A member that cannot be reached still gets a null slot, so that index i here stays member i
    // of the directory.
    out->defs.push_back(seek_member(stream.get(), member)
                            ? Slo_ReadAhead(helper, stream.get(), spares.take())
                            : nullptr);
  }
  return out;
}

}  // namespace

unsigned shader_read_ahead::threads_for(unsigned processors) {
  // Three processors give two threads, four give three, and five or more give four.
  return processors <= 2 ? 0 : std::min(processors - 1, 4u);
}

shader_read_ahead::shader_read_ahead(unsigned threads) : spares_(std::make_shared<spares>()) {
  SloState& reader = SloState::current();
  for (unsigned worker = 0; worker < threads; ++worker) helpers_.push_back(&reader.helper(worker));
}

// The callback owns a share of the pool, so the pool lives as long as the callback, even after
// this object is gone.
dos::Preparer shader_read_ahead::preparer() const {
  return dos::Preparer{static_cast<unsigned>(helpers_.size()),
                       [helpers = helpers_, spares = spares_](
                           unsigned worker, const std::string& path, const std::string& bytes) {
                         return read_shaders(*helpers[worker], *spares, path, bytes);
                       }};
}

std::vector<slo_defptr> shader_read_ahead::taken(std::unique_ptr<dos::Prepared> prepared) {
  auto* ahead = dynamic_cast<shaders_ahead*>(prepared.get());
  if (ahead == nullptr) return {};
  return std::move(ahead->defs);
}

void shader_read_ahead::recycle() const {
  slo_defptr def = Slo_TakeSpare();
  if (!def) return;
  const std::lock_guard<std::mutex> lock(spares_->mutex);
  // A full pool lets the definition go at return.
  if (spares_->defs.size() < spares::kKept) spares_->defs.push_back(std::move(def));
}
