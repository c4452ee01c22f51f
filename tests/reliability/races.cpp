/*
 * Runs real kolvane processes against a thread that keeps changing links under them, then checks
 * the catalogs they leave. Both races follow one path: base catalogs are made by kolvane itself, a
 * racer thread loops until an atomic flag is set, the runs go on meanwhile, and the files left are
 * read back into sets of names. The flag is set and the thread joined before its counts are read.
 * Broken expectations are gathered as violations in a Figures for each race, so one failure does
 * not hide the next.
 */
#include "races.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>

#include "catalog_read.h"
#include "kolvane/kolvane_e2e.h"
#include "support/files.h"

namespace sweep {

namespace {

constexpr int kRuns = 8;

using e2e::is_link;
using e2e::is_regular;

std::string name_of(const std::string& prefix, int i) {
  return prefix + std::to_string(i);
}

// The names of the entries of `catalog`; a catalog that does not read back is a violation.
std::set<std::string> names_in(Figures& f, const std::string& what,
                               const std::optional<std::string>& catalog) {
  // A missing catalog gives an empty set, so the callers' checks then report each expected entry
  // as lost too. A catalog with a read error still yields the entries that the reader returned.
  std::set<std::string> names;
  if (!catalog) {
    f.violation(what + " is missing");
    return names;
  }
  const Reading r = read_catalog(*catalog);
  if (!r.ok) f.violation(what + " does not read back: " + one_line(r.error));
  for (const Entry& e : r.entries) names.insert(e.name);
  return names;
}

// A catalog of `n` shaders named prefix0, prefix1, ...
std::string catalog_of(const std::string& kolvane, const std::string& prefix, int n) {
  // The workspace is this call's own and goes away with it; only the catalog's bytes are kept, to
  // be written into the race's directories.
  kv::Workspace ws;
  for (int i = 0; i < n; ++i) {
    ws.dir.write(name_of(prefix, i) + ".slo", kv::bare_slo(name_of(prefix, i)));
  }
  e2e::run(kolvane, ws.options({}));
  return ws.dir.read("shaders.txt").value_or("");
}

// True for silence or for a single waiting note. The first newline must be the last character, so
// a second line after the note, or a note without its newline, gives false.
bool waited_only(const std::string& err) {
  return err.empty() || (err.starts_with("Note: waiting for another kolvane run with ") &&
                         err.find('\n') == err.size() - 1);
}

// Eight runs "kolvane -d L -a addN\aN" started together while L/shaders.txt is retargeted, again
// and again, between ../A/shaders.txt and ../B/shaders.txt. Each run exits 0 with its entry in
// exactly one of the two catalogs, each catalog keeps its own entries, and neither holds
// anything else.
Figures retargeted(const RaceSettings& s) {
  Figures f{"races", "retargeted link"};
  const std::string a = catalog_of(s.kolvane, "ea", 10);
  const std::string b = catalog_of(s.kolvane, "eb", 5);
  long flips = 0;
  for (int batch = 0; batch < s.batches; ++batch) {
    kv::Workspace ws;
    ws.dir.write("A/shaders.txt", a);
    ws.dir.write("B/shaders.txt", b);
    ws.dir.mkdir("L");
    // Each run adds from a directory of its own, so the runs share only the catalogs and the link.
    for (int j = 0; j < kRuns; ++j) {
      ws.dir.write("add" + std::to_string(j) + "/" + name_of("a", j) + ".slo",
                   kv::bare_slo(name_of("a", j)));
    }
    const std::string link = ws.dir / "L/shaders.txt";
    const std::string spare = ws.dir / "L/link.new";
    ::symlink("../A/shaders.txt", link.c_str());
    std::atomic<bool> done{false};
    std::thread racer([&] {
      // The link starts on A, so the first turn goes to B. The new link is made under a spare name
      // and renamed over the old one, which replaces it in one step: a run finds one target or the
      // other, not a gap.
      for (bool to_b = true; !done; to_b = !to_b) {
        ::unlink(spare.c_str());
        ::symlink(to_b ? "../B/shaders.txt" : "../A/shaders.txt", spare.c_str());
        ::rename(spare.c_str(), link.c_str());
        // A plain long is enough: only the racer writes it, and it is read after the join.
        ++flips;
        // With this pause the link changes at most about 5,000 times a second.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    std::vector<e2e::Result> results;
    {
      // Declared before the children, so it is destroyed after them; their options hold a pointer
      // to it.
      e2e::StartGate gate;
      std::vector<std::unique_ptr<e2e::Process>> children;
      for (int j = 0; j < kRuns; ++j) {
        e2e::Options o =
            ws.options({"-d", "L", "-a", "add" + std::to_string(j) + "\\" + name_of("a", j)});
        o.gate = &gate;
        children.push_back(std::make_unique<e2e::Process>(s.kolvane, o));
      }
      gate.open();
      // Collected in starting order, so results[j] belongs to the run that added entry aj.
      for (auto& child : children) results.push_back(child->finish());
    }
    // Set only when all eight runs have finished, so the link keeps moving for as long as any of
    // them works.
    done = true;
    racer.join();
    f.runs += kRuns;
    const std::string at = "batch " + std::to_string(batch) + ": ";
    const std::set<std::string> in_a =
        names_in(f, at + "A/shaders.txt", ws.dir.read("A/shaders.txt"));
    const std::set<std::string> in_b =
        names_in(f, at + "B/shaders.txt", ws.dir.read("B/shaders.txt"));
    for (int i = 0; i < 10; ++i) {
      if (!in_a.contains(name_of("ea", i))) f.violation(at + "A lost " + name_of("ea", i));
    }
    for (int i = 0; i < 5; ++i) {
      if (!in_b.contains(name_of("eb", i))) f.violation(at + "B lost " + name_of("eb", i));
    }
    long in_b_count = 0;
    for (int j = 0; j < kRuns; ++j) {
      const e2e::Result& r = results[j];
      const std::string entry = name_of("a", j);
      if (r.signal != 0 || r.status != 0 || !waited_only(r.err)) {
        f.violation(at + entry + ": status " + std::to_string(r.status) + ", " + one_line(r.err));
      }
      // 0 copies means that the entry was lost, 2 that it went into both catalogs.
      const int copies = (in_a.contains(entry) ? 1 : 0) + (in_b.contains(entry) ? 1 : 0);
      if (copies != 1) f.violation(at + entry + " is in " + std::to_string(copies) + " catalogs");
      if (in_b.contains(entry)) ++in_b_count;
    }
    for (const auto* names : {&in_a, &in_b}) {
      for (const std::string& name : *names) {
        if (!name.starts_with("ea") && !name.starts_with("eb") && !name.starts_with("a")) {
          f.violation(at + "a catalog holds " + name);
        }
      }
    }
    // The prefix test above accepts ea and eb names in either catalog. One catalog's content
    // written over the other's would bring its first entry along, which shows here.
    if (in_b.contains("ea0") || in_a.contains("eb0")) f.violation(at + "a catalog of the other");
    for (const char* where : {"A/", "B/", "L/"}) {
      for (const char* temp : {"shaders.tmp", "shaders.bak.tmp"}) {
        if (is_regular(ws.dir / (std::string(where) + temp))) {
          f.violation(at + "a temporary file stays: " + where + temp);
        }
      }
    }
    f.outcome(std::to_string(in_b_count) + " of the batch's entries went to B");
  }
  f.note = std::to_string(flips) + " retargetings of the link while the runs went on";
  return f;
}

// Runs "kolvane -a aN" one after another while a racer replaces shaders.tmp and shaders.bak.tmp,
// whenever it finds one a regular file, by a link to a file outside the directory. A run exits
// 0 with its entry kept, or 1 with a message; the file outside never changes, shaders.txt and
// shaders.bak are never links and every entry of a run that exited 0 stays.
Figures planted(const RaceSettings& s) {
  Figures f{"races", "planted links"};
  const std::string base = catalog_of(s.kolvane, "eb", 20);
  kv::Workspace ws;
  ws.dir.write("work/shaders.txt", base);
  ws.dir.write("outside/victim.txt", "not a catalog\n");
  for (int j = 0; j < s.planted; ++j) {
    ws.dir.write("work/" + name_of("a", j) + ".slo", kv::bare_slo(name_of("a", j)));
  }
  const std::string victim = ws.dir / "outside/victim.txt";
  std::atomic<bool> done{false};
  std::atomic<long> plants{0};
  std::thread racer([&] {
    const std::string spare = ws.dir / "work/planted.new";
    // No pause here: a temporary name may exist only briefly, so the racer polls both without
    // rest.
    while (!done) {
      for (const char* temp : {"shaders.tmp", "shaders.bak.tmp"}) {
        const std::string path = ws.dir / (std::string("work/") + temp);
        if (!is_regular(path)) continue;
        ::unlink(spare.c_str());
        ::symlink(victim.c_str(), spare.c_str());
        // The file may be gone since the test above. The rename then still succeeds and counts,
        // leaving the link on a free name for a later run to meet.
        if (::rename(spare.c_str(), path.c_str()) == 0) ++plants;
      }
    }
  });
  // Starts as eb0 to eb19 and grows by one with each run that exits 0, so every later catalog is
  // checked against all earlier successes. The entry of a refused run is not demanded.
  std::set<std::string> kept;
  for (int i = 0; i < 20; ++i) kept.insert(name_of("eb", i));
  for (int j = 0; j < s.planted; ++j) {
    const e2e::Result r =
        e2e::run(s.kolvane, ws.options({"-d", "work", "-a", "work\\" + name_of("a", j)}));
    ++f.runs;
    const std::string at = name_of("a", j) + ": ";
    // Status 1 passes only with a message; a signal or another status is a violation.
    if (r.signal != 0 || (r.status != 0 && r.status != 1) || (r.status == 1 && r.err.empty())) {
      f.violation(at + "status " + std::to_string(r.status) + ", " + one_line(r.err));
    }
    if (r.status == 0) kept.insert(name_of("a", j));
    f.outcome(r.status == 0 ? "run exited 0 with its entry" : "run refused with a message");
    if (is_link(ws.dir / "work/shaders.txt") || is_link(ws.dir / "work/shaders.bak")) {
      f.violation(at + "shaders.txt or shaders.bak became a link");
      // Ends the runs before the catalog is read through a link; the racer is still stopped and
      // joined below.
      break;
    }
    const std::set<std::string> names =
        names_in(f, at + "shaders.txt", ws.dir.read("work/shaders.txt"));
    for (const std::string& name : kept) {
      if (!names.contains(name)) f.violation(at + "the entry " + name + " is lost");
    }
    // A deleted file reads as no value and so counts as changed too.
    if (ws.dir.read("outside/victim.txt") != std::optional<std::string>("not a catalog\n")) {
      f.violation(at + "the file outside changed");
    }
  }
  done = true;
  racer.join();
  f.faults = plants;
  f.note = std::to_string(plants.load()) + " links planted on temporary names";
  return f;
}

}  // namespace

std::vector<Figures> race_sweep(const RaceSettings& s) {
  // The elements of a braced list are evaluated in order, so the first race is over before the
  // second starts.
  return {retargeted(s), planted(s)};
}

}  // namespace sweep
