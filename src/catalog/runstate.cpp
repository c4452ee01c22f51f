/*
 * Gives the catalog code one shared run state and the ways a run ends on failure. The driver
 * attaches a state before anything here asks for it. The fatal paths then read its flags to decide
 * which file is half written, close its streams and delete that file. A creation in progress takes
 * precedence over a temporary file, and disk_write_error turns to the append stream only when
 * neither flag is set.
 */
#include "catalog/runstate.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

struct RunStateModule {
  run_state* state = nullptr;
};
RunStateModule module;

void close_run_streams(run_state& rs) {
  if (rs.temp_file != nullptr) {
    dos::fclose(rs.temp_file);
    rs.temp_file = nullptr;
  }
  if (rs.catalog_file != nullptr) {
    dos::fclose(rs.catalog_file);
    rs.catalog_file = nullptr;
  }
}

}  // namespace

void attach_run_state(run_state* state) {
  module.state = state;
}

run_state& the_run() {
  if (module.state == nullptr) throw std::logic_error("no run state attached");
  return *module.state;
}

std::string catalog_file_path(std::string_view file) {
  const run_state& rs = the_run();
  // The 1 is for the backslash, so neither append has to reallocate: "." and "shaders.txt" ask for
  // 12 extra bytes and need 13 in all.
  std::string path = copy_with_room(rs.dest_dir, 1 + file.size());
  path += '\\';
  path += file;
  return path;
}

std::string copy_with_room(std::string_view s, std::size_t extra) {
  const std::size_t size = s.size() + extra + 5;
  try {
    std::string copy;
    copy.reserve(size);
    copy.assign(s);
    return copy;
  } catch (const std::bad_alloc&) {
    std::printf("*** Error: out of memory (tried to allocate %zu bytes)\n", size);
    dos::exit_program(1);
  }
}

void disk_write_error() {
  // Kept because building the path may allocate and change errno, while the report must describe
  // the failed write.
  const int saved = errno;
  run_state& rs = the_run();
  std::string path;
  if (rs.creating_catalog) {
    path = catalog_file_path("shaders.txt");
  } else if (rs.temp_in_use) {
    path = catalog_file_path("shaders.tmp");
  }
  if (!path.empty()) {
    errno = saved;
    system_error_report("Disk error writing to " + path);
  } else if (rs.append_file != nullptr) {
    errno = saved;
    system_error_report("Disk error writing to " + catalog_file_path("shaders.txt"));
    // A negative mark leaves the length alone; otherwise the cut needs the stream still open, so
    // it precedes the close.
    if (rs.append_mark >= 0) dos::truncate(rs.append_file, rs.append_mark);
    dos::fclose(rs.append_file);
    rs.append_file = nullptr;
  }
  close_run_streams(rs);
  // Deleted only after its stream is closed; an appended catalog leaves the path empty and is
  // kept.
  if (!path.empty()) dos::remove(path);
  dos::exit_program(1);
}

void read_error(std::string_view path) {
  system_error_report("Disk error reading " + std::string(path));
  dos::exit_program(1);
}

void abandon_update() {
  run_state& rs = the_run();
  // A catalog being created goes, as after a failed write of it: a run that ends on an error
  // leaves no catalog that lacks the shaders it had still to write.
  if (rs.creating_catalog) {
    close_run_streams(rs);
    dos::remove(catalog_file_path("shaders.txt"));
    return;
  }
  if (!rs.temp_in_use) return;
  close_run_streams(rs);
  dos::remove(catalog_file_path("shaders.tmp"));
}

void err_printf(const char* format, ...) {
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void system_error_report(std::string_view message) {
  // Flushing standard output can itself set errno, so the caller's value is taken first.
  const int saved = errno;
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(message.size()), message.data(),
               std::strerror(saved));
}
