// Checks (or rewrites) the terminal sessions shown in the documentation against the programs as
// built. A session is a block of a Markdown or manual page file:
//
//   <!-- session: NAME -->          .\" session: NAME
//   ```console                      .EX
//   $ command                       $ command
//   output ...                      output ...
//   ```                             .EE
//
// Lines starting with "$ " are commands; the lines up to the next command or the end of the
// block are what they print (a Markdown block may be indented as a whole, inside a list item).
// Every NAME of a file gets a fresh directory holding a copy of examples/; blocks of the same NAME
// continue in the same directory, in the order they appear. Each command runs with /bin/sh on a
// pseudo-terminal, so that standard output and standard error interleave as a user sees them;
// carriage returns are dropped. In manual pages the output is compared in its roff form
// (backslashes as \e, a leading '.' or '\'' behind \&).
//
//   doc_sessions [--update] --root <source dir> --bin <dir>... <file>...
//
// With --update the files are rewritten with the output the commands print now.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Syntax { markdown, roff };

struct Block {
  std::string name;
  std::size_t first = 0;  // index of the block's first content line
  std::size_t end = 0;    // index of its closing line
  std::string indent;     // of a Markdown block inside a list item
};

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The session blocks of a file, or an error text.
std::vector<Block> find_blocks(const std::vector<std::string>& lines, Syntax syntax,
                               std::string& error) {
  const std::string open_mark = syntax == Syntax::markdown ? "<!-- session: " : ".\\\" session: ";
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string indent =
        syntax == Syntax::markdown ? lines[i].substr(0, lines[i].find_first_not_of(' ')) : "";
    if (lines[i].compare(indent.size(), open_mark.size(), open_mark) != 0) continue;
    std::string name = lines[i].substr(indent.size() + open_mark.size());
    if (syntax == Syntax::markdown) {
      if (name.size() < 4 || name.compare(name.size() - 4, 4, " -->") != 0) {
        error = "line " + std::to_string(i + 1) + ": session mark without \" -->\"";
        return {};
      }
      name.resize(name.size() - 4);
    }
    const bool opened = i + 1 < lines.size() &&
                        (syntax == Syntax::markdown ? lines[i + 1].rfind(indent + "```", 0) == 0
                                                    : lines[i + 1] == ".EX");
    if (name.empty() || !opened) {
      error = "line " + std::to_string(i + 1) + ": session mark not followed by a block";
      return {};
    }
    const std::string close = syntax == Syntax::markdown ? indent + "```" : ".EE";
    std::size_t end = i + 2;
    while (end < lines.size() && lines[end] != close) ++end;
    if (end == lines.size()) {
      error = "line " + std::to_string(i + 1) + ": session block never closed";
      return {};
    }
    blocks.push_back({name, i + 2, end, indent});
    i = end;
  }
  return blocks;
}

// A command line of a block, as the shell gets it.
std::string command_of(const std::string& line, Syntax syntax) {
  std::string cmd = line.substr(2);
  if (syntax == Syntax::markdown) return cmd;
  std::string plain;
  for (std::size_t i = 0; i < cmd.size(); ++i) {
    if (cmd.compare(i, 2, "\\e") == 0) {
      plain += '\\';
      ++i;
    } else if (cmd.compare(i, 2, "\\&") == 0) {
      ++i;
    } else {
      plain += cmd[i];
    }
  }
  return plain;
}

// A line of output as the file shows it.
std::string shown(const std::string& line, Syntax syntax) {
  if (syntax == Syntax::markdown) return line;
  std::string out;
  if (!line.empty() && (line[0] == '.' || line[0] == '\'')) out = "\\&";
  for (char c : line) {
    if (c == '\\')
      out += "\\e";
    else
      out += c;
  }
  return out;
}

// Runs `command` with /bin/sh in `dir` on a pseudo-terminal (standard input /dev/null) and
// returns all it printed, carriage returns dropped; nothing on failure, with `error` set.
std::optional<std::string> run_on_terminal(const std::string& command, const fs::path& dir,
                                           const std::vector<std::string>& env,
                                           std::string& error) {
  struct winsize size {};
  size.ws_row = 50;
  size.ws_col = 100;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    error = std::string("forkpty: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0) ::dup2(null_fd, 0);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> envp;
    std::vector<std::string> vars = env;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string sh = "/bin/sh", dash_c = "-c", cmd = command;
    char* argv[] = {sh.data(), dash_c.data(), cmd.data(), nullptr};
    ::execve("/bin/sh", argv, envp.data());
    ::_exit(127);
  }
  std::string out;
  char buf[4096];
  bool timed_out = false;
  for (;;) {
    struct pollfd p {
      master, POLLIN, 0
    };
    const int ready = ::poll(&p, 1, 30000);
    if (ready == 0) {
      timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (ready < 0 && errno == EINTR) continue;
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: every holder of the terminal's other side has gone
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] != '\r') out += buf[i];
    }
  }
  ::close(master);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    error = "command did not end within 30 s: " + command;
    return std::nullopt;
  }
  return out;
}

struct Options {
  bool update = false;
  fs::path root;
  std::vector<std::string> bin_dirs;
  std::vector<fs::path> files;
};

class Checker {
 public:
  explicit Checker(const Options& options) : options_(options) {
    std::string path;
    for (const auto& d : options.bin_dirs) path += d + ":";
    path += "/usr/bin:/bin";
    home_ = make_temp_dir();
    env_ = {"PATH=" + path, "HOME=" + home_.string(), "TERM=dumb", "LC_ALL=C"};
  }
  ~Checker() {
    std::error_code ec;
    for (const auto& d : temp_dirs_) fs::remove_all(d, ec);
  }
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  // Checks or rewrites one file; false when it differs (check) or cannot be handled.
  bool handle(const fs::path& file) {
    const fs::path path = file.is_absolute() ? file : options_.root / file;
    const std::optional<std::string> text = read_file(path);
    if (!text) return fail(file, "cannot be read");
    const std::string ext = path.extension().string();
    const Syntax syntax = ext == ".md" ? Syntax::markdown : Syntax::roff;
    std::vector<std::string> lines = split_lines(*text);
    std::string error;
    const std::vector<Block> blocks = find_blocks(lines, syntax, error);
    if (!error.empty()) return fail(file, error);
    if (blocks.empty()) return fail(file, "has no session");

    std::map<std::string, fs::path> dirs;
    std::vector<std::string> rewritten;
    std::size_t copied = 0;  // lines of `lines` already in `rewritten`
    bool same = true;
    for (const Block& b : blocks) {
      auto [it, fresh] = dirs.try_emplace(b.name);
      if (fresh) {
        it->second = make_temp_dir();
        std::error_code ec;
        fs::copy(options_.root / "examples", it->second, fs::copy_options::recursive, ec);
        if (ec) return fail(file, "cannot copy examples: " + ec.message());
      }
      rewritten.insert(rewritten.end(), lines.begin() + static_cast<long>(copied),
                       lines.begin() + static_cast<long>(b.first));
      std::vector<std::string> now;
      for (std::size_t i = b.first; i < b.end; ++i) {
        if (lines[i].compare(0, b.indent.size() + 2, b.indent + "$ ") != 0) continue;
        now.push_back(lines[i]);
        const std::optional<std::string> out = run_on_terminal(
            command_of(lines[i].substr(b.indent.size()), syntax), it->second, env_, error);
        if (!out) return fail(file, error);
        for (const std::string& l : split_lines(*out)) {
          now.push_back(l.empty() ? l : b.indent + shown(l, syntax));
        }
      }
      const std::vector<std::string> before(lines.begin() + static_cast<long>(b.first),
                                            lines.begin() + static_cast<long>(b.end));
      if (now != before) {
        same = false;
        if (!options_.update) report(file, b, before, now);
      }
      rewritten.insert(rewritten.end(), now.begin(), now.end());
      copied = b.end;
    }
    rewritten.insert(rewritten.end(), lines.begin() + static_cast<long>(copied), lines.end());
    if (!options_.update) return same;
    if (same) return true;
    std::string out;
    for (const std::string& l : rewritten) out += l + "\n";
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << out;
    f.close();
    if (!f) return fail(file, "cannot be written");
    std::printf("%s: sessions updated\n", file.c_str());
    return true;
  }

 private:
  fs::path make_temp_dir() {
    std::string tmpl = (fs::temp_directory_path() / "kv-session-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(2);
    }
    temp_dirs_.push_back(tmpl);
    return tmpl;
  }

  static bool fail(const fs::path& file, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), what.c_str());
    return false;
  }

  static void report(const fs::path& file, const Block& b, const std::vector<std::string>& before,
                     const std::vector<std::string>& now) {
    std::fprintf(stderr, "%s:%zu: session `%s' no longer shows what the programs print.\n",
                 file.c_str(), b.first - 1, b.name.c_str());
    std::size_t i = 0;
    while (i < before.size() && i < now.size() && before[i] == now[i]) ++i;
    std::fprintf(stderr, "  first difference at line %zu:\n", b.first + i + 1);
    std::fprintf(stderr, "  shown:   %s\n", i < before.size() ? before[i].c_str() : "(block end)");
    std::fprintf(stderr, "  printed: %s\n", i < now.size() ? now[i].c_str() : "(nothing more)");
    std::fprintf(stderr, "  the block as the programs print it now:\n");
    for (const std::string& l : now) std::fprintf(stderr, "    |%s\n", l.c_str());
  }

  const Options& options_;
  std::vector<std::string> env_;  // the commands' whole environment
  fs::path home_;
  std::vector<fs::path> temp_dirs_;
};

int usage() {
  std::fprintf(stderr, "usage: doc_sessions [--update] --root <dir> --bin <dir>... <file>...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--update") {
      options.update = true;
    } else if ((a == "--root" || a == "--bin") && i + 1 < argc) {
      if (a == "--root")
        options.root = argv[++i];
      else
        options.bin_dirs.push_back(fs::absolute(argv[++i]).string());
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      options.files.emplace_back(a);
    }
  }
  if (options.root.empty() || options.files.empty()) return usage();
  options.root = fs::absolute(options.root);
  Checker checker(options);
  bool ok = true;
  for (const fs::path& f : options.files) ok = checker.handle(f) && ok;
  if (!ok && !options.update)
    std::fprintf(stderr,
                 "Build the target update_doc_sessions to show what the programs print now.\n");
  return ok ? 0 : 1;
}
