/*
 * Reports a run's errors and ends it. The fatal functions report first, then abandon the update
 * where temporary files may exist, and finally throw RunExit through end_run, so control does not
 * return to their callers. That order matters because closing and removing files can change the
 * errno that the report prints.
 */
#include "kolvane/runstate.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "util/memory.h"
#include "util/text.h"

namespace {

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

void WarningPrinter::warning(std::string_view text) {
  ++count_;
  err_printf("%.*s", static_cast<int>(text.size()), text.data());
}

std::string catalog_file_path(const run_state& rs, std::string_view file) {
  std::string path = util::copy_with_room(rs.dest_dir, 1 + file.size());
  path += '\\';
  path += file;
  return path;
}

void end_run(int status) {
  throw RunExit{status};
}

void disk_write_error(run_state& rs) {
  // Building the path may change errno, so the write's own error is put back before the report.
  const int saved = errno;
  std::string shown;
  // A failed append names shaders.txt, a failed rewrite shaders.tmp; with none of these flags set
  // the run still ends with status 1, but without a report from here.
  if (rs.creating_catalog || rs.appending) {
    shown = catalog_file_path(rs, "shaders.txt");
  } else if (rs.temp_in_use) {
    shown = catalog_file_path(rs, "shaders.tmp");
  }
  if (!shown.empty()) {
    errno = saved;
    system_error_report("Disk error writing to " + shown);
  }
  abandon_update(rs);
  end_run(1);
}

void read_error(std::string_view path) {
  system_error_report("Disk error reading " + std::string(path));
  end_run(1);
}

void fatal_system_error(std::string_view message) {
  system_error_report(message);
  end_run(1);
}

void abandon_with_report(run_state& rs, std::string_view message) {
  system_error_report(message);
  abandon_update(rs);
  end_run(1);
}

void refuse_changed(run_state& rs, const std::string& path) {
  err_printf(
      "*** Error: %s was changed by another program while kolvane ran; nothing was changed.\n",
      util::with_backslashes(path).c_str());
  abandon_update(rs);
  end_run(1);
}

// Streams are closed before their files are removed, and the flags are cleared afterwards, so a
// repeated call finds nothing left to do.
void abandon_update(run_state& rs) {
  close_run_streams(rs);
  if (rs.creating_catalog || rs.temp_in_use) rs.catalog_dir.remove(rs.temp_name);
  if (rs.backup.temp_in_use()) rs.dir.remove(rs.backup_temp_name);
  rs.creating_catalog = 0;
  rs.temp_in_use = 0;
  rs.backup.set(backup_state::none);
}

// Uses only ready-made names and open directory descriptors, and leaves streams and flags alone,
// because a signal may have interrupted code that is using them.
void remove_temporaries_safely(const run_state& rs) {
  if (rs.creating_catalog || rs.temp_in_use) {
    dos::signal_safe_unlinkat(rs.catalog_dir.fd(), rs.temp_name.c_str());
  }
  if (rs.backup.temp_in_use()) dos::signal_safe_unlinkat(rs.dir.fd(), rs.backup_temp_name.c_str());
}

void catalog_error(run_state& rs, const catalog::Status& status) {
  switch (status.code()) {
    case catalog::Status::Code::write_failed:
      errno = status.error_number();
      // Throws, so the next case is not reached.
      disk_write_error(rs);
    case catalog::Status::Code::duplicate_current:
      err_printf("*** Error: Duplicate current shader.\n");
      end_run(1);
    default: {
      const std::string_view message = status.message();
      err_printf("*** Error: %.*s on line %ld, column %ld of shaders.txt.\n",
                 static_cast<int>(message.size()), message.data(), rs.parser.line(),
                 rs.parser.column());
      abandon_update(rs);
      end_run(1);
    }
  }
}

void progress(const run_state& rs, const char* format, ...) {
  if (rs.quiet) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

void print_summary(const run_state& rs) {
  const run_tally& t = rs.tally;
  std::printf("added %ld, replaced %ld, deleted %ld, skipped %ld, duplicates %ld\n", t.added,
              t.replaced, t.deleted, t.skipped, t.duplicates);
}

void err_printf(const char* format, ...) {
  // Flushing first keeps earlier progress lines ahead of the error when both streams go to the
  // same place.
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void system_error_report(std::string_view message) {
  const int saved = errno;
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(message.size()), message.data(),
               std::strerror(saved));
}

int output_written(int status) {
  // The ferror test also catches a write that failed earlier, when the last flush has nothing left
  // to write; a status of 0 then becomes 1.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  const int saved = errno;
  std::fprintf(stderr, "kolvane: writing to standard output: %s\n", std::strerror(saved));
  return 1;
}
