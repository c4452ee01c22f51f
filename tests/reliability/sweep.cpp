// kolvane_sweep: runs kolvane as a child again and again on a catalog creation and an update,
// each time with one thing going wrong, and checks what every run leaves behind.
//
//   write      every file size limit (RLIMIT_FSIZE) at which a write of the run comes up short
//   fault      the k-th file operation of the run failing (kolvane-fault), for every k
//   interrupt  SIGINT at random moments of the run
//   kill       SIGKILL at random moments of an update
//
// Without --long it runs a short form (a sample of the limits, every operation, a few signals)
// that CTest runs; --long runs every limit and hundreds of signals. It prints the runs, the
// faults injected, the outcomes and the violations of each sweep, and ends with status 1 when
// any invariant was violated.
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "scenario.h"

namespace {

using namespace sweep;
using Clock = std::chrono::steady_clock;

const std::string kTooLarge = std::strerror(EFBIG);
const std::string kIoError = std::strerror(EIO);

struct Settings {
  bool full = false;
  unsigned long seed = 1;
  int signal_runs = 0;  // per scenario; 0: the form's default
  int extra = -1;       // more parameters a shader for the signal sweeps; -1: the default
  std::set<std::string> sweeps;
  std::string kolvane = KV_KOLVANE;
  std::string kolvane_fault = KV_KOLVANE_FAULT;
  std::string keep;  // where to copy the work directory of the first violation
};

struct Figures;

// At the end of a run's checks: copies the work directory to --keep when the run violated an
// invariant, for the first such run only.
struct KeepOnViolation {
  const Settings& s;
  long violations_before;
  const Figures& f;
  const kv::Workspace& ws;
  ~KeepOnViolation();
};

struct Figures {
  Figures(std::string sweep_name, std::string scenario_name)
      : sweep(std::move(sweep_name)), scenario(std::move(scenario_name)) {}

  std::string sweep;
  std::string scenario;
  long runs = 0;
  long faults = 0;  // runs in which a fault or signal was injected
  long violations = 0;
  std::map<std::string, long> outcomes;
  std::map<std::string, std::vector<long>> where;  // the k of each outcome (fault sweep)
  std::string note;
  std::vector<std::string> examples;

  void outcome(const std::string& what) { ++outcomes[what]; }
  void outcome_at(const std::string& what, long k) {
    outcome(what);
    where[what].push_back(k);
  }
  void violation(const std::string& what) {
    ++violations;
    if (examples.size() < 12) examples.push_back(what);
  }
};

KeepOnViolation::~KeepOnViolation() {
  static bool kept = false;
  if (s.keep.empty() || kept || f.violations == violations_before) return;
  kept = true;
  std::error_code ec;
  std::filesystem::copy(ws.dir.path(), s.keep, std::filesystem::copy_options::recursive, ec);
  std::printf("    (files of the first violation of %s %s kept in %s)\n", f.sweep.c_str(),
              f.scenario.c_str(), s.keep.c_str());
}

std::string one_line(std::string s) {
  for (char& c : s) {
    if (c == '\n') c = '|';
  }
  return s;
}

bool same_output(const e2e::Result& r, const e2e::Result& ref) {
  return r.signal == 0 && r.status == ref.status && r.out == ref.out && r.err == ref.err;
}

// ---- Write failures -------------------------------------------------------------------------

// The limits to try: all of 0 to top in the long form; else the ends of every file the run
// writes and of every entry of the new catalog, with their neighbours, and a stride between.
std::vector<long> write_limits(const Scenario& sc, long top, bool full) {
  std::set<long> limits;
  if (full) {
    for (long l = 0; l <= top; ++l) limits.insert(l);
    return {limits.begin(), limits.end()};
  }
  auto around = [&](long at) {
    for (long l = at - 1; l <= at + 1; ++l) {
      if (l >= 0 && l <= top) limits.insert(l);
    }
  };
  around(0);
  around(static_cast<long>(sc.old_catalog.size()));
  around(static_cast<long>(sc.rewrite.size()));
  around(top);
  const std::string& full_catalog = *sc.reference_files.catalog;
  for (std::size_t at = full_catalog.find("\n\n"); at != std::string::npos;
       at = full_catalog.find("\n\n", at + 1)) {
    around(static_cast<long>(at) + 2);
  }
  for (std::size_t at = full_catalog.find("\n\r\n"); at != std::string::npos;
       at = full_catalog.find("\n\r\n", at + 1)) {
    around(static_cast<long>(at) + 3);
  }
  for (long l = 0; l <= top; l += 97) limits.insert(l);
  return {limits.begin(), limits.end()};
}

Figures write_sweep(const Scenario& sc, const Settings& s) {
  Figures f{"write failures", sc.name};
  const long old_size = static_cast<long>(sc.old_catalog.size());
  const long temp_size = static_cast<long>(sc.rewrite.size());
  const long final_size = static_cast<long>(sc.reference_files.catalog->size());
  const long top = std::max({old_size, temp_size, final_size});
  for (long limit : write_limits(sc, top, s.full)) {
    kv::Workspace ws;
    sc.set_up(ws);
    e2e::Options o = ws.options(sc.args);
    o.file_size_limit = limit;
    const e2e::Result r = e2e::run(s.kolvane, o);
    const Files files = sc.observe(ws);
    ++f.runs;
    const KeepOnViolation keep{s, f.violations, f, ws};
    const std::string at = sc.name + " limit " + std::to_string(limit) + ": ";

    // The first file to outgrow the limit, in the order the run writes them.
    std::string report;
    std::string state;
    if (sc.update && limit < old_size) {
      report = "writing to backup file";
      state = sc.old_kept(files);
      if (state.empty() && files.backup) state = "shaders.bak stays";
    } else if (sc.update && limit < temp_size) {
      report = "Disk error writing to " + sc.temp_shown();
      state = sc.old_kept(files);
      if (state.empty() && files.backup != sc.old_catalog)
        state = "shaders.bak is not the old catalog";
    } else if (limit < final_size) {
      report = "Disk error writing to " + sc.catalog_shown();
      state = sc.update ? sc.new_in_place(files) : sc.old_kept(files);
      if (state.empty() && sc.update && files.backup != sc.old_catalog) {
        state = "shaders.bak is not the old catalog";
      }
    }
    if (report.empty()) {
      f.outcome("complete");
      if (!same_output(r, sc.reference))
        f.violation(at + "differs from the untouched run: " + one_line(r.err));
      const std::string diff = sc.as_reference(files);
      if (!diff.empty()) f.violation(at + diff);
      continue;
    }
    ++f.faults;
    f.outcome("status 1, \"" + report + "\"");
    const std::string expected_err = report + ": " + kTooLarge + "\n";
    if (r.signal != 0 || r.status != 1) {
      f.violation(at + "status " + std::to_string(r.status) + " signal " +
                  std::to_string(r.signal));
    }
    if (r.err != expected_err) f.violation(at + "reported \"" + one_line(r.err) + "\"");
    if (!sc.reference.out.starts_with(r.out)) f.violation(at + "printed other progress");
    if (!state.empty()) f.violation(at + state);
  }
  return f;
}

// ---- Failed file operations -------------------------------------------------------------------

// The counted file operations of the untouched run of kolvane-fault.
long count_operations(const Scenario& sc, const Settings& s) {
  kv::Workspace ws;
  sc.set_up(ws);
  const std::string count_file = ws.home / "operations";
  const e2e::Result r =
      e2e::run(s.kolvane_fault, ws.options(sc.args, {{"KV_FAULT_COUNT", count_file}}));
  std::ifstream in(count_file);
  long n = -1;
  in >> n;
  if (!same_output(r, sc.reference) || n <= 0) {
    throw std::runtime_error(sc.name + ": kolvane-fault does not count its operations");
  }
  return n;
}

// Shader names that a run reported it could not read: "couldn't read `dir\name.slo'" and
// "name.slo: Bad shader file.".
std::set<std::string> unreadable_shaders(const std::string& out) {
  static const std::string kBadShader = ": Bad shader file.";
  std::set<std::string> names;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::string file;
    if (line.starts_with("*** Error: couldn't read `")) {
      file = line.substr(26, line.size() - 27);
      const std::size_t cut = file.find_last_of("\\:");
      if (cut != std::string::npos) file = file.substr(cut + 1);
    } else if (line.starts_with("***\t") && line.ends_with(kBadShader)) {
      file = line.substr(4, line.size() - 4 - kBadShader.size());
    } else {
      continue;
    }
    if (file.ends_with(".slo")) file.resize(file.size() - 4);
    names.insert(file);
  }
  return names;
}

// A run that ended with status 0 after a fault it reported: the shaders it could not read are
// missing (an old entry that one of them was to replace stays), and nothing else changed.
std::string check_reported_run(const Scenario& sc, const e2e::Result& r, const Files& files) {
  const std::set<std::string> missing = unreadable_shaders(r.out);
  if (missing.empty()) return "a failure passed as success: " + one_line(r.out);
  if (r.err != sc.reference.err) return "reported \"" + one_line(r.err) + "\"";
  if (files.temp) return "shaders.tmp stays";
  if (!files.catalog) return "no shaders.txt";
  if (sc.update && files.backup != sc.old_catalog) return "shaders.bak is not the old catalog";
  const Reading got = read_catalog(*files.catalog);
  if (!got.ok) return "shaders.txt does not read back: " + one_line(got.error);
  for (const Entry& e : got.entries) {
    const bool known = contains_all(sc.reference_entries, {e}) || contains_all(sc.old_entries, {e});
    if (!known) return "shaders.txt holds an entry of neither catalog: " + e.name;
  }
  for (const Entry& e : sc.reference_entries) {
    if (!contains_all(got.entries, {e}) && !missing.contains(e.name)) {
      return "the entry " + e.name + " is lost";
    }
  }
  return "";
}

// The files that a run which failed with `report` must leave; "?" for a report no run should
// give.
std::string check_failed_run(const Scenario& sc, const std::string& report, const Files& files) {
  const bool backup_old = files.backup == sc.old_catalog;
  if (!sc.update) {
    if (report == "*** error opening dest file" ||
        report == "Disk error writing to " + sc.catalog_shown()) {
      return sc.old_kept(files);
    }
    return "?";
  }
  std::string state;
  if (report == "*** error opening dest file" || report == "opening existing shaders.txt" ||
      report == "creating backup file" || report == "writing to backup file") {
    state = sc.old_kept(files);
    if (state.empty() && files.backup) state = "shaders.bak stays";
  } else if (report == "Disk error reading " + sc.catalog_shown()) {
    state = sc.old_kept(files);
    if (state.empty() && files.backup && !backup_old) state = "shaders.bak is not the old catalog";
  } else if (report == "opening shaders.tmp" || report == "opening original shaders.txt" ||
             report == "Disk error writing to " + sc.temp_shown() ||
             report == "renaming shaders.tmp") {
    state = sc.old_kept(files);
    if (state.empty() && !backup_old) state = "shaders.bak is not the old catalog";
  } else if (report == "opening new shaders.txt") {
    if (files.catalog != sc.rewrite) state = "shaders.txt is not the rewritten catalog";
    if (files.temp) state = "shaders.tmp stays";
    if (!backup_old) state = "shaders.bak is not the old catalog";
  } else if (report == "Disk error writing to " + sc.catalog_shown()) {
    state = sc.new_in_place(files);
    if (state.empty() && !backup_old) state = "shaders.bak is not the old catalog";
  } else {
    return "?";
  }
  return state;
}

Figures fault_sweep(const Scenario& sc, const Settings& s) {
  Figures f{"failed operations", sc.name};
  const long operations = count_operations(sc, s);
  const std::string suffix = ": " + kIoError + "\n";
  for (long k = 1; k <= operations + 1; ++k) {
    kv::Workspace ws;
    sc.set_up(ws);
    const e2e::Result r =
        e2e::run(s.kolvane_fault, ws.options(sc.args, {{"KV_FAULT_AT", std::to_string(k)}}));
    const Files files = sc.observe(ws);
    ++f.runs;
    const KeepOnViolation keep{s, f.violations, f, ws};
    const std::string at = sc.name + " k=" + std::to_string(k) + ": ";
    if (k > operations) {
      f.outcome("untouched (k past the last operation)");
      if (!same_output(r, sc.reference) || !sc.as_reference(files).empty()) {
        f.violation(at + "the untouched run differs from the reference");
      }
      continue;
    }
    ++f.faults;
    if (r.signal != 0) {
      f.violation(at + "ended by signal " + std::to_string(r.signal));
      continue;
    }
    if (r.status == 1) {
      // One system error report, and nothing else, on standard error.
      const std::size_t first_end = r.err.find('\n');
      if (!r.err.ends_with(suffix) || first_end + 1 != r.err.size()) {
        f.violation(at + "status 1, reported \"" + one_line(r.err) + "\"");
        continue;
      }
      const std::string report = r.err.substr(0, r.err.size() - suffix.size());
      f.outcome_at("status 1, \"" + report + "\"", k);
      const std::string state = check_failed_run(sc, report, files);
      if (state == "?") {
        f.violation(at + "unexpected report \"" + report + "\"");
      } else if (!state.empty()) {
        f.violation(at + "after \"" + report + "\": " + state);
      }
      continue;
    }
    if (r.status != 0) {
      f.violation(at + "status " + std::to_string(r.status));
      continue;
    }
    if (same_output(r, sc.reference) && sc.as_reference(files).empty()) {
      f.outcome_at("status 0, outcome of the untouched run", k);
      continue;
    }
    f.outcome_at("status 0, an unreadable shader file reported", k);
    const std::string problem = check_reported_run(sc, r, files);
    if (!problem.empty()) f.violation(at + problem);
  }
  return f;
}

// ---- Signals --------------------------------------------------------------------------------

enum class Readiness { starting, ready, ended };

// Ready once the process runs kolvane (not the harness before exec) and catches SIGINT; ended
// when it has exited or cannot be seen.
Readiness readiness(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  if (!status) return Readiness::ended;
  std::string line;
  bool named = false;
  while (std::getline(status, line)) {
    if (line.starts_with("Name:")) named = line.find("kolvane") != std::string::npos;
    if (line.starts_with("State:") && line.find('Z') != std::string::npos) {
      return Readiness::ended;
    }
    if (line.starts_with("SigCgt:")) {
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      return named && (caught & (1ull << (SIGINT - 1))) != 0 ? Readiness::ready
                                                             : Readiness::starting;
    }
  }
  return Readiness::starting;
}

// Waits until kolvane handles the interrupt, or has ended. Without /proc, waits 5 ms.
void wait_until_ready(e2e::Process& p) {
  static const bool have_proc = std::filesystem::exists("/proc/self/status");
  if (!have_proc) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (readiness(p.pid()) == Readiness::starting && Clock::now() < deadline) {
    std::this_thread::yield();
  }
}

// How long a run lasts from the moment it handles the interrupt: the median of a few runs, and
// at least half of the whole run's (a poll that saw the handler late must not shrink it).
Clock::duration run_length(const Scenario& sc, const Settings& s) {
  std::vector<Clock::duration> from_ready;
  std::vector<Clock::duration> whole;
  for (int i = 0; i < 7; ++i) {
    kv::Workspace ws;
    sc.set_up(ws);
    const auto start = Clock::now();
    e2e::Process p(s.kolvane, ws.options(sc.args));
    wait_until_ready(p);
    const auto ready = Clock::now();
    p.finish();
    from_ready.push_back(Clock::now() - ready);
    whole.push_back(Clock::now() - start);
  }
  std::sort(from_ready.begin(), from_ready.end());
  std::sort(whole.begin(), whole.end());
  return std::max(from_ready[from_ready.size() / 2], whole[whole.size() / 2] / 2);
}

// Runs the scenario and sends `sig` after a random delay of up to 1.25 times the run's length.
template <typename Check>
Figures signal_sweep(const char* title, const Scenario& sc, const Settings& s, int sig, int runs,
                     Check check) {
  Figures f{title, sc.name};
  const auto length = run_length(sc, s);
  const long span = std::chrono::duration_cast<std::chrono::microseconds>(length).count() * 5 / 4;
  std::mt19937_64 random(s.seed ^ std::hash<std::string>{}(sc.name + title));
  std::uniform_int_distribution<long> delay(0, std::max(1L, span));
  f.note = "run length " + std::to_string(span * 4 / 5) + " us, signals spread over " +
           std::to_string(span) + " us";
  for (int i = 0; i < runs; ++i) {
    kv::Workspace ws;
    sc.set_up(ws);
    e2e::Process p(s.kolvane, ws.options(sc.args));
    wait_until_ready(p);
    const auto when = Clock::now() + std::chrono::microseconds(delay(random));
    while (Clock::now() < when) {
    }
    p.signal(sig);
    const e2e::Result r = p.finish();
    ++f.runs;
    ++f.faults;
    const KeepOnViolation keep{s, f.violations, f, ws};
    check(f, sc.name + " run " + std::to_string(i) + ": ", r, sc.observe(ws));
  }
  return f;
}

// The backup after an interrupt before the rename: none yet, part of the old catalog, or all.
std::string backup_state(const Scenario& sc, const Files& files) {
  if (!files.backup) return "no backup yet";
  if (*files.backup == sc.old_catalog) return "backup complete";
  if (sc.old_catalog.starts_with(*files.backup)) return "backup part-written";
  return "";
}

void check_interrupt(const Scenario& sc, Figures& f, const std::string& at, const e2e::Result& r,
                     const Files& files) {
  if (same_output(r, sc.reference) && sc.as_reference(files).empty()) {
    f.outcome("completed before the signal");
    return;
  }
  if (r.signal != 0 || r.status != 0) {
    f.violation(at + "status " + std::to_string(r.status) + " signal " + std::to_string(r.signal) +
                ", " + one_line(r.err));
    return;
  }
  // What the run reported before the interrupt, then the handler's messages.
  const std::string cancelled = "\nCancelled.\n";
  const std::string note = "Note: " + sc.catalog_shown() + " was not created.\n";
  const bool noted = !sc.update && r.err.ends_with(cancelled + note);
  const std::string tail = noted ? cancelled + note : cancelled;
  if (!r.err.ends_with(tail) ||
      !sc.reference.err.starts_with(r.err.substr(0, r.err.size() - tail.size()))) {
    f.violation(at + "reported \"" + one_line(r.err) + "\"");
    return;
  }
  if (!sc.update) {
    f.outcome(noted ? "cancelled during the creation, catalog removed"
                    : "cancelled before the creation began");
    const std::string state = sc.old_kept(files);
    if (!state.empty()) f.violation(at + state);
    return;
  }
  if (files.catalog == sc.old_catalog) {
    const std::string backup = backup_state(sc, files);
    f.outcome("cancelled before the rename, old catalog, " + (backup.empty() ? "?" : backup));
    if (backup.empty()) f.violation(at + "shaders.bak is not a copy of the old catalog");
    if (files.temp) f.violation(at + "shaders.tmp stays");
    return;
  }
  const std::string state = sc.new_in_place(files);
  if (!state.empty()) {
    f.violation(at + state);
    return;
  }
  f.outcome("cancelled in the appending search, new catalog");
  if (files.backup != sc.old_catalog) f.violation(at + "shaders.bak is not the old catalog");
}

void check_kill(const Scenario& sc, Figures& f, const std::string& at, const e2e::Result& r,
                const Files& files) {
  if (r.signal == 0) {
    f.outcome("completed before the signal");
    if (!same_output(r, sc.reference) || !sc.as_reference(files).empty()) {
      f.violation(at + "ended without the signal, unlike the untouched run");
    }
    return;
  }
  if (!files.catalog) {
    f.violation(at + "no shaders.txt");
    return;
  }
  const Reading catalog = read_catalog(*files.catalog);
  const Reading backup = files.backup ? read_catalog(*files.backup) : Reading{};
  std::vector<Entry> kept = catalog.ok ? catalog.entries : std::vector<Entry>{};
  if (backup.ok) kept.insert(kept.end(), backup.entries.begin(), backup.entries.end());
  if (!contains_all(kept, sc.old_entries)) f.violation(at + "an old entry is lost");
  const std::string leftover = files.temp ? ", shaders.tmp left" : "";
  const std::string& got = *files.catalog;
  const std::string& full = *sc.reference_files.catalog;
  if (got == sc.old_catalog) {
    f.outcome("killed before the rename, old catalog, " + backup_state(sc, files) + leftover);
  } else if (sc.new_in_place(files).empty()) {
    f.outcome("killed after the rename, new catalog" + leftover);
  } else if (!catalog.ok && got.starts_with(sc.rewrite) && full.starts_with(got)) {
    // A kill ends a write to a regular file between two pages: an appended entry that
    // crosses a page boundary can be cut. The old entries are all in the backup.
    f.outcome(
        "killed in an append that crossed a page: last entry cut, old entries in shaders.bak");
  } else {
    f.violation(at + "shaders.txt is neither the old catalog nor a part of the new one" +
                (catalog.ok ? "" : ": " + one_line(catalog.error)));
  }
}

// ---- Main -----------------------------------------------------------------------------------

// 1 2 3 5 as "1-3 5".
std::string ranges(const std::vector<long>& ks) {
  std::string text;
  for (std::size_t i = 0; i < ks.size();) {
    std::size_t j = i;
    while (j + 1 < ks.size() && ks[j + 1] == ks[j] + 1) ++j;
    if (!text.empty()) text += ' ';
    text += std::to_string(ks[i]);
    if (j > i) text += "-" + std::to_string(ks[j]);
    i = j + 1;
  }
  return text;
}

void print(const Figures& f) {
  std::printf("%-18s %-7s runs %6ld  faults %6ld  violations %ld\n", f.sweep.c_str(),
              f.scenario.c_str(), f.runs, f.faults, f.violations);
  if (!f.note.empty()) std::printf("    %s\n", f.note.c_str());
  for (const auto& [what, n] : f.outcomes) {
    std::printf("    %6ld  %s", n, what.c_str());
    if (auto it = f.where.find(what); it != f.where.end())
      std::printf(": k = %s", ranges(it->second).c_str());
    std::printf("\n");
  }
  for (const std::string& e : f.examples) std::printf("    VIOLATION %s\n", e.c_str());
  std::fflush(stdout);
}

int usage() {
  std::fprintf(stderr,
               "usage: kolvane_sweep [--long] [--sweep write|fault|interrupt|kill]... [--seed N]\n"
               "                     [--signal-runs N] [--extra N] [--kolvane PATH]\n"
               "                     [--kolvane-fault PATH] [--keep DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  s.seed = static_cast<unsigned long>(Clock::now().time_since_epoch().count());
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error("no value after " + a);
      return argv[++i];
    };
    if (a == "--long") {
      s.full = true;
    } else if (a == "--sweep") {
      s.sweeps.insert(value());
    } else if (a == "--seed") {
      s.seed = std::stoul(value());
    } else if (a == "--signal-runs") {
      s.signal_runs = std::stoi(value());
    } else if (a == "--extra") {
      s.extra = std::stoi(value());
    } else if (a == "--kolvane") {
      s.kolvane = value();
    } else if (a == "--kolvane-fault") {
      s.kolvane_fault = value();
    } else if (a == "--keep") {
      s.keep = value();
    } else {
      return usage();
    }
  }
  if (s.sweeps.empty()) s.sweeps = {"write", "fault", "interrupt", "kill"};
  const int signal_runs = s.signal_runs > 0 ? s.signal_runs : s.full ? 250 : 12;
  const int extra = s.extra >= 0 ? s.extra : 40;
  std::printf("kolvane_sweep: %s form, seed %lu\n", s.full ? "long" : "short", s.seed);

  std::vector<Figures> all;
  const auto started = Clock::now();
  if (s.sweeps.contains("write") || s.sweeps.contains("fault")) {
    const Scenario create = make_create(s.kolvane, 0);
    const Scenario update = make_update(s.kolvane, 0);
    for (const Scenario* sc : {&create, &update}) {
      if (s.sweeps.contains("write")) all.push_back(write_sweep(*sc, s));
      if (s.sweeps.contains("write")) print(all.back());
      if (s.sweeps.contains("fault") && !s.kolvane_fault.empty()) {
        all.push_back(fault_sweep(*sc, s));
        print(all.back());
      }
    }
  }
  if (s.sweeps.contains("interrupt") || s.sweeps.contains("kill")) {
    const Scenario create = make_create(s.kolvane, extra);
    const Scenario update = make_update(s.kolvane, extra);
    if (s.sweeps.contains("interrupt")) {
      for (const Scenario* sc : {&create, &update}) {
        all.push_back(
            signal_sweep("interrupts", *sc, s, SIGINT, signal_runs,
                         [sc](Figures& f, const std::string& at, const e2e::Result& r,
                              const Files& files) { check_interrupt(*sc, f, at, r, files); }));
        print(all.back());
      }
    }
    if (s.sweeps.contains("kill")) {
      all.push_back(
          signal_sweep("kills", update, s, SIGKILL, signal_runs,
                       [&update](Figures& f, const std::string& at, const e2e::Result& r,
                                 const Files& files) { check_kill(update, f, at, r, files); }));
      print(all.back());
    }
  }
  long runs = 0, faults = 0, violations = 0;
  for (const Figures& f : all) {
    runs += f.runs;
    faults += f.faults;
    violations += f.violations;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf("total: runs %ld, faults injected %ld, invariant violations %ld (%.1f s)\n", runs,
              faults, violations, seconds);
  return violations == 0 ? 0 : 1;
}
