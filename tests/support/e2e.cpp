/*
 * Runs a program as a child process and collects what it writes. The Process constructor sets up
 * pipes, forks, arranges the child's descriptors, limits and directory, and feeds its input; after
 * that pump is the one place that reads output, driven by wait_for and finish. finish drains both
 * streams before it reaps the child, and the destructor kills a child that was never finished.
 * TempDir supplies working directories, and StartGate holds children just before exec.
 */
#include "e2e.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "files.h"

namespace e2e {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so the path is kept only after the call.
  std::string tmpl = (fs::temp_directory_path() / "kv-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Every call takes an error code, because an exception leaving a destructor would end the test
  // program.
  std::error_code ec;
  // Make every directory writable again so that removal cannot fail on a test's chmod.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // The permissions change before the iterator advances, since advancing is what opens this
    // directory and descends into it.
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, ec);
  }
  fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  fs::path p = fs::path(path_) / name;
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

std::optional<std::string> TempDir::read(const std::string& name) const {
  return read_file(path_ + "/" + name);
}

bool TempDir::exists(const std::string& name) const {
  std::error_code ec;
  return fs::exists(fs::path(path_) / name, ec);
}

void TempDir::mkdir(const std::string& name) const {
  fs::create_directories(fs::path(path_) / name);
}

StartGate::StartGate() {
  int fds[2];
  // Close-on-exec matters here: a write end inherited by a started program would keep the gate
  // shut for as long as that program ran.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  read_fd_ = fds[0];
  write_fd_ = fds[1];
}

StartGate::~StartGate() {
  // Children still waiting are released when the gate goes away.
  open();
  ::close(read_fd_);
}

void StartGate::open() {
  if (write_fd_ >= 0) ::close(write_fd_);
  write_fd_ = -1;
}

void StartGate::wait_in_child() const {
  // The gate opens when the last write end closes: the parent's, once this child has closed
  // the copy it inherited.
  if (write_fd_ >= 0) ::close(write_fd_);
  // No byte is ever sent. The read blocks while a write end is open and returns 0 once the last
  // has closed; only an interrupted read is repeated.
  char c;
  while (::read(read_fd_, &c, 1) < 0 && errno == EINTR) {
  }
}

Process::Process(const std::string& program, const Options& options)
    : out_limit_(options.out_read_limit) {
  std::string cwd = options.cwd;
  if (cwd.empty()) {
    own_dir_.emplace();
    cwd = own_dir_->path();
  }
  int out_pipe[2];
  int err_pipe[2];
  int in_pipe[2] = {-1, -1};
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  // A given descriptor takes precedence over input bytes, and then no input pipe is made.
  const bool feed = options.input && options.input_fd < 0;
  if (feed && ::pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");

  std::vector<std::string> argv_s{program};
  argv_s.insert(argv_s.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // Pointers are taken only once the string vector is complete, since its growth would move the
  // strings and leave them dangling. The environment below follows the same order.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s;
  for (const auto& [k, v] : options.env) env_s.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Status 126 means the directory could not be entered and 127 below that exec failed. _exit
    // skips the exit handlers and buffered output copied from the parent.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    if (options.input_fd >= 0) {
      ::dup2(options.input_fd, 0);
    } else if (feed) {
      ::dup2(in_pipe[0], 0);
      ::close(in_pipe[0]);
      ::close(in_pipe[1]);
    } else {
      ::close(0);
    }
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[0]);
    ::close(err_pipe[1]);
    if (options.close_out) ::close(1);
    if (options.close_err) ::close(2);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    // An ignored signal stays ignored across exec, so a write past the limit fails with an error
    // instead of killing the program.
    if (options.file_size_limit) {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit rl{static_cast<rlim_t>(*options.file_size_limit),
                static_cast<rlim_t>(*options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &rl);
    }
    // The wait comes last, so an opened gate leads straight to exec.
    if (options.gate != nullptr) options.gate->wait_in_child();
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The parent has closed its copies of the write ends; otherwise the streams would never reach
  // their end.
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  if (out_limit_ && *out_limit_ == 0) {
    ::close(out_fd_);
    out_fd_ = -1;
  }
  if (feed) {
    ::close(in_pipe[0]);
    // Feed the input and close it; the child sees its end after the last byte.
    const std::string& data = *options.input;
    ::signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::write(in_pipe[1], data.data() + done, data.size() - done);
      // With SIGPIPE ignored, a child that stops reading early makes the write fail, and the
      // remaining input is dropped.
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(in_pipe[1]);
  }
}

Process::~Process() {
  // After finish the child has been reaped and its pid may belong to another process, so it must
  // not be signalled.
  if (!done_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    finish();
  }
}

// Reads what is available; false when both streams have ended.
bool Process::pump(int timeout_ms) {
  pollfd fds[2];
  int n = 0;
  if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
  if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
  if (n == 0) return false;
  int r = ::poll(fds, static_cast<nfds_t>(n), timeout_ms);
  if (r < 0 && errno == EINTR) return true;
  // True means only that a stream is still open, so a timeout gives true as well and wait_for
  // checks its own deadline.
  if (r <= 0) return true;
  char buf[65536];
  for (int i = 0; i < n; ++i) {
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
    // With one stream left the index no longer tells which it is, so the descriptor decides,
    // before it is reset below.
    bool is_out = fds[i].fd == out_fd_;
    if (got > 0 && is_out && out_limit_) {
      // With a limit of 10, 8 bytes held and 5 read, room is 2: two bytes are kept, three dropped,
      // and the pipe closes.
      const std::size_t room = *out_limit_ - result_.out.size();
      result_.out.append(buf, std::min(room, static_cast<std::size_t>(got)));
      if (result_.out.size() == *out_limit_) {
        ::close(out_fd_);
        out_fd_ = -1;
      }
    } else if (got > 0) {
      (is_out ? result_.out : result_.err).append(buf, static_cast<std::size_t>(got));
    } else {
      ::close(fds[i].fd);
      (is_out ? out_fd_ : err_fd_) = -1;
    }
  }
  return true;
}

bool Process::wait_for(const std::string& text, bool on_stdout, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::string& s = on_stdout ? result_.out : result_.err;
    // The whole collected text is searched, so a match split over two reads is found and text from
    // before this call counts too.
    if (s.find(text) != std::string::npos) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!pump(static_cast<int>(left.count()))) return s.find(text) != std::string::npos;
  }
}

void Process::signal(int sig) {
  ::kill(pid_, sig);
}

Result Process::finish() {
  if (done_) return result_;
  // Output is drained before waiting, because a child blocked on a full pipe would never exit.
  while (pump(-1)) {
  }
  int st = 0;
  while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(st)) {
    result_.status = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    result_.signal = WTERMSIG(st);
  }
  done_ = true;
  return result_;
}

std::vector<std::string> after_shell(const std::string& before, const std::string& program,
                                     const std::vector<std::string>& args) {
  // The program becomes $0 and the arguments "$@", so spaces in them survive. The command before
  // must end with its own separator, as only a space is added.
  std::vector<std::string> sh{"-c", before + " exec \"$0\" \"$@\"", program};
  sh.insert(sh.end(), args.begin(), args.end());
  return sh;
}

Result run(const std::string& program, const Options& options) {
  Process p(program, options);
  return p.finish();
}

std::string kolvane_path() {
  return std::string(KV_BINARY_DIR) + "/src/kolvane/kolvane";
}
std::string tavrek_path() {
  return std::string(KV_BINARY_DIR) + "/src/replay/tavrek";
}

}  // namespace e2e
