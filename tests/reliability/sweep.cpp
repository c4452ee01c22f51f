// kolvane_sweep: runs kolvane as a child again and again on a catalog creation and an update
// (and, for the signals, a pruning refresh with libraries), each time with one thing going
// wrong, and checks what every run leaves behind.
//
//   write        every file size limit (RLIMIT_FSIZE) at which a write of the run comes up short
//   fault        the k-th file operation of the run failing (kolvane-fault), for every k
//   interrupt    SIGINT at random moments of the run
//   kill         SIGKILL, SIGTERM and SIGHUP at random moments of the run, each run followed by
//                the same command again
//   concurrency  batches of eight runs started together on one catalog; runs through a link
//                retargeted meanwhile, and against a racer planting links on temporary names
//
// A run that fails or is cancelled must leave the catalog and its backup as they were, one that
// completes exactly the files of the untouched run; no run leaves a temporary file behind except
// one that was killed, and the next run clears it. Without --long it runs a short form (a
// sample of the limits, every operation, a few signals and batches) that CTest runs; --long runs
// every limit, hundreds of signals and batches. It prints the runs, the faults injected, the
// outcomes and the violations of each sweep, and ends with status 1 when any invariant was
// violated.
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

#include "concurrency.h"
#include "figures.h"
#include "races.h"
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
  int batches = 0;      // per kind of batch of the concurrency sweep; 0: the form's default
  std::set<std::string> sweeps;
  std::string kolvane = KV_KOLVANE;
  std::string kolvane_fault = KV_KOLVANE_FAULT;
  std::string keep;  // where to copy the work directory of the first violation
};

// At the end of a run's checks: copies the work directory to --keep when the run violated an
// invariant, for the first such run only.
struct KeepOnViolation {
  const Settings& s;
  long violations_before;
  const Figures& f;
  const kv::Workspace& ws;
  ~KeepOnViolation();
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
  around(static_cast<long>(sc.old_size()));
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
  const long old_size = static_cast<long>(sc.old_size());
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

    // The first file to outgrow the limit, in the order the run writes them: the rewrite of
    // the old entries, the entries the search adds. The backup writes nothing: the old catalog,
    // which kolvane wrote, is what a text copy of it would be, and the backup another name of it.
    std::string report;
    if (sc.update && limit < temp_size) {
      report = "Disk error writing to " + sc.temp_shown();
    } else if (limit < final_size) {
      report = "Disk error writing to " + sc.catalog_shown();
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
    const std::string state = sc.untouched(files);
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
  if (files.temp || files.backup_temp) return "a temporary file stays";
  if (!files.catalog) return "no shaders.txt";
  if (files.backup != sc.reference_files.backup)
    return "shaders.bak differs from the untouched run";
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

// The reports that a run which fails may give, each of them naming one failed operation.
bool known_report(const Scenario& sc, const std::string& report) {
  static const std::set<std::string> kCommon = {"*** error opening dest file",
                                                "renaming shaders.tmp"};
  static const std::set<std::string> kUpdate = {
      "opening existing shaders.txt", "creating backup file",         "writing to backup file",
      "opening shaders.tmp",          "opening original shaders.txt", "renaming backup file"};
  if (kCommon.contains(report) || report == "Disk error writing to " + sc.catalog_shown()) {
    return true;
  }
  return sc.update &&
         (kUpdate.contains(report) || report == "Disk error writing to " + sc.temp_shown() ||
          report == "Disk error reading " + sc.catalog_shown());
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
      if (!known_report(sc, report)) f.violation(at + "unexpected report \"" + report + "\"");
      const std::string state = sc.untouched(files);
      if (!state.empty()) f.violation(at + "after \"" + report + "\": " + state);
      continue;
    }
    if (r.status == 2) {
      // The run finished and committed, but a shader file it was to read could not be read.
      f.outcome_at("status 2, an unreadable shader file reported", k);
      const std::string problem = check_reported_run(sc, r, files);
      if (!problem.empty()) f.violation(at + problem);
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
    if (sc.update && same_output(r, sc.reference) && files.backup_temp == sc.before.backup) {
      // The commit is done; only the removal of the earlier backup, which the commit swapped
      // aside, failed. The next run clears it.
      Files rest = files;
      rest.backup_temp.reset();
      f.outcome_at("status 0, the earlier backup left as shaders.bak.tmp", k);
      if (!sc.as_reference(rest).empty()) f.violation(at + sc.as_reference(rest));
      continue;
    }
    f.violation(at +
                "status 0, but output or files differ from the untouched run: " + one_line(r.out));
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
// Measured once a scenario.
Clock::duration run_length(const Scenario& sc, const Settings& s) {
  static std::map<std::string, Clock::duration> measured;
  if (const auto it = measured.find(sc.name); it != measured.end()) return it->second;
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
  return measured[sc.name] =
             std::max(from_ready[from_ready.size() / 2], whole[whole.size() / 2] / 2);
}

// Runs the scenario and sends `sig` after a random delay of up to 1.25 times the run's length;
// `check` looks at the result and may run more in the same workspace.
template <typename Check>
Figures signal_sweep(const std::string& title, const Scenario& sc, const Settings& s, int sig,
                     int runs, Check check) {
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
    check(f, sc.name + " run " + std::to_string(i) + ": ", r, ws);
  }
  return f;
}

// Where a cancelled run was: before its commit (nothing changed), after it (the untouched run's
// files), or neither.
enum class Cancelled { before_commit, after_commit, completed, wrong };

// A run that SIGINT, SIGTERM or SIGHUP reached: status 128 + the signal and "\nCancelled.\n" (with
// the note that the catalog was not created, when a creation was under way) after what the run had
// reported; the files as before the run or, when the commit was done, as the untouched run
// leaves them.
Cancelled check_cancelled(const Scenario& sc, Figures& f, const std::string& at, int sig,
                          const e2e::Result& r, const Files& files) {
  if (same_output(r, sc.reference) && sc.as_reference(files).empty()) {
    f.outcome("completed before the signal");
    return Cancelled::completed;
  }
  if (r.signal != 0 || r.status != 128 + sig) {
    f.violation(at + "status " + std::to_string(r.status) + " signal " + std::to_string(r.signal) +
                ", " + one_line(r.err));
    return Cancelled::wrong;
  }
  const std::string cancelled = "\nCancelled.\n";
  const std::string note = "Note: " + sc.catalog_shown() + " was not created.\n";
  const bool noted = !sc.update && r.err.ends_with(cancelled + note);
  const std::string tail = noted ? cancelled + note : cancelled;
  if (!r.err.ends_with(tail) ||
      !sc.reference.err.starts_with(r.err.substr(0, r.err.size() - tail.size()))) {
    f.violation(at + "reported \"" + one_line(r.err) + "\"");
    return Cancelled::wrong;
  }
  if (sc.untouched(files).empty()) {
    f.outcome(noted ? "cancelled during the creation: nothing left"
                    : "cancelled before the commit: catalog and backup as they were");
    return Cancelled::before_commit;
  }
  if (!noted && sc.as_reference(files).empty()) {
    f.outcome("cancelled after the commit: the untouched run's files");
    return Cancelled::after_commit;
  }
  f.violation(at + sc.untouched(files));
  return Cancelled::wrong;
}

// A SIGKILL: the catalog is the old one or the new one, the backup the earlier one or the
// untouched run's, shaders.tmp a beginning of the new catalog and shaders.bak.tmp one of the
// backup, or the earlier backup that the commit swapped aside. Answers the phase the kill came
// in, or "" after a violation.
std::string check_killed(const Scenario& sc, Figures& f, const std::string& at,
                         const e2e::Result& r, const Files& files) {
  const Files& ref = sc.reference_files;
  if (r.signal == 0) {
    if (!same_output(r, sc.reference) || !sc.as_reference(files).empty()) {
      f.violation(at + "ended without the signal, unlike the untouched run");
      return "";
    }
    return "completed before the signal";
  }
  if (r.signal != SIGKILL) {
    f.violation(at + "ended by signal " + std::to_string(r.signal));
    return "";
  }
  auto part_of = [](const std::optional<std::string>& part, const std::optional<std::string>& of) {
    return !part || (of && of->starts_with(*part));
  };
  const bool swapped = sc.update && files.backup == ref.backup && files.backup != sc.before.backup;
  if (!part_of(files.temp, ref.catalog)) {
    f.violation(at + "shaders.tmp is not a beginning of the new catalog");
    return "";
  }
  if (swapped ? files.backup_temp && files.backup_temp != sc.before.backup
              : !part_of(files.backup_temp, ref.backup)) {
    f.violation(at + "shaders.bak.tmp is neither a beginning of the backup nor the earlier one");
    return "";
  }
  if (files.catalog == ref.catalog && files.catalog != sc.before.catalog) {
    if (files.backup != ref.backup || files.temp) {
      f.violation(at + "the new catalog without the untouched run's backup");
      return "";
    }
    return files.backup_temp ? "after the commit, the earlier backup not yet removed"
                             : "after the commit";
  }
  if (files.catalog != sc.before.catalog) {
    f.violation(
        at + "shaders.txt is neither the old catalog nor the new one: " + describe(files.catalog));
    return "";
  }
  if (files.backup != sc.before.backup) {
    // Between the two renames of the commit: the backup is in place, the catalog not yet.
    if (!swapped || files.temp != ref.catalog) {
      f.violation(at + "shaders.bak is neither the earlier backup nor the new one");
      return "";
    }
    return "between the renames";
  }
  if (files.temp) {
    if (!sc.update) return "in the creation";
    return files.temp->size() <= sc.rewrite.size() ? "in the rewrite" : "in the appending search";
  }
  if (files.backup_temp) return "in the backup";
  return "before the temporary files";
}

// After a kill and after the follow-up: the entries of shaders.txt and shaders.bak together,
// each file reading back; false with a violation when one does not.
bool entries_kept(Figures& f, const std::string& at, const Files& files, std::vector<Entry>& out) {
  out.clear();
  for (const auto* file : {&files.catalog, &files.backup}) {
    if (!*file) continue;
    const Reading r = read_catalog(**file);
    if (!r.ok) {
      f.violation(at + (file == &files.catalog ? "shaders.txt" : "shaders.bak") +
                  " does not read back: " + one_line(r.error));
      return false;
    }
    out.insert(out.end(), r.entries.begin(), r.entries.end());
  }
  return true;
}

// A run ended by `sig`, then the same command again in its directory: after the signal every
// entry committed so far (the old catalog's, and the new one's once its commit was done) is in
// shaders.txt or shaders.bak, both read back; the follow-up succeeds, leaves no temporary file
// and keeps every entry the signal left, and when the signal came before the commit it does
// exactly what the untouched run does.
void check_signal_and_follow_up(const Scenario& sc, const Settings& s, int sig, Figures& f,
                                const std::string& at, const e2e::Result& r,
                                const kv::Workspace& ws) {
  const Files files = sc.observe(ws);
  std::string phase;
  if (sig == SIGKILL) {
    phase = check_killed(sc, f, at, r, files);
  } else {
    switch (check_cancelled(sc, f, at, sig, r, files)) {
      case Cancelled::before_commit:
        phase = "before the commit";
        break;
      case Cancelled::after_commit:
        phase = "after the commit";
        break;
      case Cancelled::completed:
        phase = "completed before the signal";
        break;
      case Cancelled::wrong:
        break;
    }
  }
  if (phase.empty()) return;
  if (sig == SIGKILL) f.outcome(phase);
  const bool committed = files.catalog == sc.reference_files.catalog;
  std::vector<Entry> kept;
  if (!entries_kept(f, at, files, kept)) return;
  if (!contains_all(kept, sc.old_entries) ||
      (committed && !contains_all(kept, sc.reference_entries))) {
    f.violation(at + "a committed entry is in neither shaders.txt nor shaders.bak");
    return;
  }
  const std::vector<Entry> left =
      files.catalog ? read_catalog(*files.catalog).entries : std::vector<Entry>{};

  const e2e::Result again = e2e::run(s.kolvane, ws.options(sc.args));
  const Files after = sc.observe(ws);
  const std::string then = at + "follow-up after \"" + phase + "\": ";
  // After a commit the same command may find its -x names deleted already: status 2 says so.
  const int done_status = committed ? sc.again_status : 0;
  if (again.signal != 0 || again.status != done_status) {
    f.violation(then + "status " + std::to_string(again.status) + ", " + one_line(again.err));
    return;
  }
  if (after.temp || after.backup_temp) {
    f.violation(then + "a temporary file stays");
    return;
  }
  if (!entries_kept(f, then, after, kept)) return;
  if (!contains_all(kept, left)) {
    f.violation(then + "an entry of the catalog it found is lost");
    return;
  }
  if (!committed && (!same_output(again, sc.reference) || !sc.as_reference(after).empty())) {
    f.violation(then + "differs from the untouched run: " + sc.as_reference(after) +
                one_line(again.err));
    return;
  }
  f.outcome(committed ? "then the same command again: entries kept"
                      : "then the same command again: the untouched run's result");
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
  std::printf("%-18s %-12s runs %6ld  faults %6ld  violations %ld\n", f.sweep.c_str(),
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
               "usage: kolvane_sweep [--long] [--sweep write|fault|interrupt|kill|concurrency]...\n"
               "                     [--seed N] [--signal-runs N] [--batches N] [--extra N]\n"
               "                     [--kolvane PATH] [--kolvane-fault PATH] [--keep DIR]\n");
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
    } else if (a == "--batches") {
      s.batches = std::stoi(value());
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
  if (s.sweeps.empty()) s.sweeps = {"write", "fault", "interrupt", "kill", "concurrency"};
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
    const Scenario upkeep = make_upkeep(s.kolvane, extra);
    if (s.sweeps.contains("interrupt")) {
      for (const Scenario* sc : {&create, &update, &upkeep}) {
        all.push_back(signal_sweep(
            "interrupts", *sc, s, SIGINT, signal_runs,
            [sc](Figures& f, const std::string& at, const e2e::Result& r, const kv::Workspace& ws) {
              check_cancelled(*sc, f, at, SIGINT, r, sc->observe(ws));
            }));
        print(all.back());
      }
    }
    if (s.sweeps.contains("kill")) {
      for (const auto& [sig, name] : {std::pair{SIGKILL, "SIGKILL"}, std::pair{SIGTERM, "SIGTERM"},
                                      std::pair{SIGHUP, "SIGHUP"}}) {
        for (const Scenario* sc : {&create, &update, &upkeep}) {
          all.push_back(signal_sweep(std::string("kills, ") + name, *sc, s, sig, signal_runs,
                                     [sc, &s, sig](Figures& f, const std::string& at,
                                                   const e2e::Result& r, const kv::Workspace& ws) {
                                       check_signal_and_follow_up(*sc, s, sig, f, at, r, ws);
                                     }));
          print(all.back());
        }
      }
    }
  }
  if (s.sweeps.contains("concurrency")) {
    const ConcurrencySettings cs{s.kolvane,
                                 s.batches > 0 ? s.batches
                                 : s.full      ? 100
                                               : 2,
                                 s.seed, extra, s.keep};
    for (Figures& f : concurrency_sweep(cs)) {
      all.push_back(std::move(f));
      print(all.back());
    }
    const RaceSettings rs{s.kolvane, s.full ? 50 : 2, s.full ? 400 : 20, s.seed};
    for (Figures& f : race_sweep(rs)) {
      all.push_back(std::move(f));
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
