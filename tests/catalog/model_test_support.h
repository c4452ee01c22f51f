// Shared by the catalog's tests: a fixture that gives each test a fresh run state and fresh
// catalog modules, and helpers that run code in-process, catch the end of the run
// (dos::ProgramExit) and capture what went to standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "catalog/model.h"
#include "catalog/parser.h"
#include "catalog/runstate.h"
#include "catalog/scanner.h"
#include "catalog/writer.h"
#include "dos/dos.h"

namespace catalog_testing {

// What running a piece of code gave: whether it ended the run, with which status, and the bytes
// it wrote to standard error.
struct outcome {
  bool exited = false;
  int status = 0;
  std::string err;
};

template <class F>
outcome run_capturing(F&& f) {
  std::fflush(stdout);
  testing::internal::CaptureStderr();
  outcome r;
  try {
    std::forward<F>(f)();
  } catch (const dos::ProgramExit& e) {
    r.exited = true;
    r.status = e.status;
  }
  std::fflush(stderr);
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// The report of catalog_error for `message` at line and column.
inline std::string catalog_report(const std::string& message, long line, long column) {
  return "*** Error: " + message + " on line " + std::to_string(line) + ", column " +
         std::to_string(column) + " of shaders.txt.\n";
}

inline void reset_catalog_modules() {
  catalog_reset_for_tests();
  writer_reset_for_tests();
  scanner_reset_for_tests();
  parser_reset_for_tests();
}

class CatalogTest : public testing::Test {
 protected:
  void SetUp() override {
    attach_run_state(&run_);
    reset_catalog_modules();
  }

  void TearDown() override {
    set_scanner_input(nullptr);
    for (dos::File* f : streams_) dos::fclose(f);
    streams_.clear();
    reset_catalog_modules();
    attach_run_state(nullptr);
  }

  // Makes `bytes` the scanner's input, read as a DOS text stream.
  dos::File* scan_bytes(std::string bytes) {
    dos::File* f = dos::memopen(std::move(bytes), "rt");
    EXPECT_NE(f, nullptr);
    streams_.push_back(f);
    set_scanner_input(f);
    return f;
  }

  // Keeps a stream to be closed at the end of the test.
  dos::File* keep(dos::File* f) {
    EXPECT_NE(f, nullptr);
    streams_.push_back(f);
    return f;
  }

  // Closes a stream kept with keep() or scan_bytes() before the end of the test.
  int close(dos::File* f) {
    for (auto it = streams_.begin(); it != streams_.end(); ++it) {
      if (*it == f) {
        streams_.erase(it);
        break;
      }
    }
    return dos::fclose(f);
  }

  // Reads the whole catalog as the driver would keep it: every entry with entry_status 0, in
  // file order; skipped entries set entry_status back to 0.
  std::vector<catalog_shader> read_all() {
    std::vector<catalog_shader> out;
    while (read_catalog_entry() == 1) {
      if (entry_status() != 0) {
        set_entry_status(0);
        discard_current_shader();
        continue;
      }
      out.push_back(*current_shader());
      discard_current_shader();
    }
    return out;
  }

  run_state run_;
  std::vector<dos::File*> streams_;
};

}  // namespace catalog_testing
