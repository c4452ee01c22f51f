// End-to-end harness: runs a built program as a child in a directory of the test's own, with a
// controlled environment and standard input, and gives back its exit status (or the signal that
// ended it), its standard output and its standard error, each exactly.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A fresh temporary directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes a file (creating directories on the way) with exactly these bytes.
  void write(const std::string& name, const std::string& bytes) const;
  // The bytes of a file, or none when it cannot be read.
  std::optional<std::string> read(const std::string& name) const;
  bool exists(const std::string& name) const;
  void mkdir(const std::string& name) const;

 private:
  std::string path_;
};

class StartGate;

struct Options {
  std::vector<std::string> args;  // arguments after the program name
  std::string cwd;                // working directory; empty: a fresh temporary directory
  // The child's whole environment: only these variables are set (none by default).
  std::map<std::string, std::string> env;
  // Standard input: these bytes, then end of input; none: standard input is closed.
  std::optional<std::string> input;
  // When 0 or more, the child's standard input is this descriptor instead (the test keeps it,
  // for example the read end of a pipe that it never writes to).
  int input_fd = -1;
  // Resource limit on the size of files the child writes (RLIMIT_FSIZE); SIGXFSZ is ignored.
  std::optional<long> file_size_limit;
  // Standard output or error closed in the child instead of collected (the program starts
  // without that descriptor).
  bool close_out = false;
  bool close_err = false;
  // Standard output read until this many bytes have come, then its pipe closed, as a reader
  // that goes away does (`| head -c N`); 0 closes it before the program writes anything.
  std::optional<std::size_t> out_read_limit;
  // When set, the child waits on this gate before it executes the program.
  const StartGate* gate = nullptr;
};

// Holds children back between fork and exec until open() is called, so that programs started
// one after another begin at the same moment.
class StartGate {
 public:
  StartGate();
  ~StartGate();
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;

  // Lets every child waiting on the gate go on. Idempotent.
  void open();
  // In the child: waits until the gate is open.
  void wait_in_child() const;

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

struct Result {
  int status = -1;  // exit status, or -1 when a signal ended the child
  int signal = 0;   // the signal that ended the child, or 0
  std::string out;
  std::string err;
};

// A running child whose output is collected while the test acts on it.
class Process {
 public:
  Process(const std::string& program, const Options& options);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Collects output until `text` has appeared on standard error (or standard output when
  // `on_stdout`), the child ends, or the timeout passes. True when the text appeared.
  bool wait_for(const std::string& text, bool on_stdout = false,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void signal(int sig);
  pid_t pid() const { return pid_; }
  // Collects the rest of the output and waits for the child.
  Result finish();

 private:
  bool pump(int timeout_ms);
  pid_t pid_ = -1;
  std::optional<std::size_t> out_limit_;
  int out_fd_ = -1;
  int err_fd_ = -1;
  Result result_;
  bool done_ = false;
  std::optional<TempDir> own_dir_;
};

// Runs `program` to its end.
Result run(const std::string& program, const Options& options);

// The arguments of /bin/sh that run `program` with `args` after the shell command `before`, as in
// "ulimit -v 4096;" (the program then runs in the shell's place).
std::vector<std::string> after_shell(const std::string& before, const std::string& program,
                                     const std::vector<std::string>& args);

// Paths of the built programs.
std::string kolvane_path();
std::string tavrek_path();

}  // namespace e2e
