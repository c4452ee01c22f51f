#include "catalog_read.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "catalog/model.h"
#include "catalog/parser.h"
#include "catalog/runstate.h"
#include "catalog/scanner.h"
#include "dos/dos.h"

namespace sweep {

namespace {

// Sends standard error to a temporary file while it lives; take() gives what was written.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    if (file_ != nullptr) ::dup2(::fileno(file_), 2);
  }
  ~StderrCapture() { restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string take() {
    restore();
    std::string text;
    if (file_ == nullptr) return text;
    std::rewind(file_);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text.append(buf, n);
    std::fclose(file_);
    file_ = nullptr;
    return text;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_ = -1;
};

}  // namespace

Reading read_catalog(const std::string& bytes) {
  Reading reading;
  run_state rs;
  attach_run_state(&rs);
  catalog_reset_for_tests();
  parser_reset_for_tests();
  scanner_reset_for_tests();
  StderrCapture capture;
  dos::File* in = dos::memopen(bytes, "rt");
  set_scanner_input(in);
  bool refused = false;
  try {
    while (read_catalog_entry() != -1) {
      if (entry_status() != 0) {
        set_entry_status(0);
        discard_current_shader();
        refused = true;
        continue;
      }
      const catalog_shader* shader = current_shader();
      Entry entry{shader->type, shader->name, {}};
      for (const catalog_param& p : shader->parameters) {
        entry.params.push_back(Param{p.type, p.name, p.default_text});
      }
      reading.entries.push_back(std::move(entry));
      discard_current_shader();
    }
    reading.ok = !refused;
  } catch (const dos::ProgramExit&) {
    reading.ok = false;
  }
  set_scanner_input(nullptr);
  dos::fclose(in);
  reading.error = capture.take();
  catalog_reset_for_tests();
  parser_reset_for_tests();
  scanner_reset_for_tests();
  attach_run_state(nullptr);
  return reading;
}

bool contains_all(const std::vector<Entry>& whole, const std::vector<Entry>& part) {
  return std::all_of(part.begin(), part.end(), [&](const Entry& e) {
    return std::find(whole.begin(), whole.end(), e) != whole.end();
  });
}

}  // namespace sweep
