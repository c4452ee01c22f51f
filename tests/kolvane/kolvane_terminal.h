// Runs kolvane on a pseudo-terminal, as at a prompt, for the tests that must see whether it
// waits there.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "kolvane/kolvane_e2e.h"

namespace kv {

// What ran on a terminal: the output as the terminal got it (carriage returns dropped), and
// whether the program ended by itself.
struct TerminalRun {
  bool ended = false;
  int status = -1;
  std::string out;
};

// Runs kolvane with one terminal as its standard input, output and error, as at a prompt. When
// `enter_after` appears in the output, a line end is typed. A run that has not ended within
// `patience` is killed.
inline TerminalRun run_on_terminal(const kv::Workspace& ws, std::vector<std::string> args,
                                   const std::string& enter_after = "",
                                   std::chrono::seconds patience = std::chrono::seconds(10)) {
  std::vector<std::string> env;
  for (const auto& [k, v] : ws.env()) env.push_back(k + "=" + v);
  std::string program = e2e::kolvane_path();
  args.insert(args.begin(), program);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {};
  if (pid == 0) {
    if (::chdir(ws.dir.path().c_str()) != 0) ::_exit(126);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  TerminalRun run;
  bool entered = false;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    struct pollfd p {
      master, POLLIN, 0
    };
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) {
      run.ended = true;  // every holder of the terminal's other side has gone
      break;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] != '\r') run.out += buf[i];
    }
    if (!enter_after.empty() && !entered && run.out.find(enter_after) != std::string::npos) {
      entered = ::write(master, "\n", 1) == 1;
    }
  }
  if (!run.ended) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  if (run.ended && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

}  // namespace kv
