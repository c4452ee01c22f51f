/*
 * Tests concurrent runs by prediction: the entries a batch should leave are worked out from what
 * its runs were told, then compared with the catalog found on disk. Shaders first has the program
 * under test catalog the shader files in runs of its own, and those entries serve as the
 * reference. For each batch, plan() writes the input files and picks the arguments,
 * concurrency_sweep() releases the processes through one gate, and check_batch() judges their
 * exits, their output and the files left behind. The prediction needs no knowledge of the order in
 * which the runs got the catalog, because plan() gives them tasks whose combined effect is the
 * same in any order.
 */
#include "concurrency.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>

#include "catalog_read.h"
#include "kolvane/kolvane_e2e.h"
#include "scenario.h"

namespace sweep {

namespace {

// plan() reads actions[j] and bs[j] for j below this, so a kind needs at least this many actions,
// and the b's to draw from (15 or 20) must not be fewer.
constexpr int kRuns = 8;
constexpr int kBase = 20;
constexpr int kPerDirectory = 3;
// Compared with the whole standard error, not searched for in it: a run that prints this note and
// anything else is not counted as waiting and is reported as a problem.
const std::string kWaiting = "Note: waiting for another kolvane run with .\\shaders.txt\n";

enum class Action { add, replace, remove, search, upkeep };

// The tree that the upkeep runs (--refresh --prune --libraries tree) search: the new versions of
// b00 to b09 as files and of b10 to b14 as members of a library; b15 to b19 are pruned.
constexpr int kTreeFiles = 10;
constexpr int kTree = 15;

struct BatchKind {
  std::string name;
  bool with_catalog;
  std::vector<Action> actions;  // one a run
};

// One run of a batch: what it is told, the entries it adds (or replaces) or the one it deletes,
// and lines of which its standard output must hold one each.
struct Planned {
  Action action;
  std::vector<std::string> args;
  std::vector<std::string> names;
  // The outer list is a conjunction, the inner one a choice: each inner list needs a hit, and any
  // one of its lines will do.
  std::vector<std::vector<std::string>> reports;
};

std::string two(const std::string& prefix, int i) {
  return prefix + (i < 10 ? "0" : "") + std::to_string(i);
}

// A name that occurs twice would keep its last entry here, so check_batch() does not use this for
// the catalog under test and looks for duplicates itself. A fixture that cannot be read throws,
// since nothing could be judged against it.
std::map<std::string, Entry> by_name(const std::string& catalog) {
  const Reading r = read_catalog(catalog);
  if (!r.ok) throw std::runtime_error("a fixture catalog does not read back: " + r.error);
  std::map<std::string, Entry> m;
  for (const Entry& e : r.entries) m[e.name] = e;
  return m;
}

// The catalog kolvane makes of these shader files.
std::string catalog_of(const std::string& kolvane, const std::map<std::string, std::string>& slo) {
  // A workspace of its own, apart from those of the batches, with a single process in it: the
  // entries show what the program makes of these shaders when nothing competes with it.
  kv::Workspace ws;
  for (const auto& [name, bytes] : slo) ws.dir.write(name + ".slo", bytes);
  const e2e::Result r = e2e::run(kolvane, ws.options({}));
  const std::optional<std::string> made = ws.dir.read("shaders.txt");
  if (r.status != 0 || !made) throw std::runtime_error("a fixture catalog was not made: " + r.err);
  return *made;
}

// The shaders of the batches: the catalog's twenty (b00 to b19), and those the runs bring: a0 to
// a7 for -a, new versions of the b's for -r, d00 to d72 in the directories d0 to d7.
class Shaders {
 public:
  Shaders(const std::string& kolvane, int extra) : extra_(extra) {
    std::map<std::string, std::string> base;
    std::map<std::string, std::string> brought;
    for (int k = 0; k < kBase; ++k) {
      // Both versions of a b have the same name, so they need separate maps and separate catalogs;
      // in one directory the second file would overwrite the first.
      base[two("b", k)] = old_version(k);
      brought[two("b", k)] = new_version(k);
    }
    for (int j = 0; j < kRuns; ++j) {
      brought[added(j)] = addition(j);
      for (int i = 0; i < kPerDirectory; ++i) brought[found(j, i)] = in_directory(j, i);
    }
    // The bytes are kept as well as the entries, because each batch with a catalog starts from a
    // copy of them.
    base_catalog = catalog_of(kolvane, base);
    old_entries = by_name(base_catalog);
    new_entries = by_name(catalog_of(kolvane, brought));
  }

  static std::string added(int j) { return "a" + std::to_string(j); }
  // Unique while j and i are single digits: run 7's third shader is d72.
  static std::string found(int j, int i) { return "d" + std::to_string(j) + std::to_string(i); }
  std::string old_version(int k) const { return kv::varied_slo(two("b", k), k, extra_); }
  // The offset of 60 keeps the two versions apart: b05 is varied with 5 when old and with 65 when
  // new, so a lost replacement can show as a difference between entries.
  std::string new_version(int k) const { return kv::varied_slo(two("b", k), 60 + k, extra_); }
  std::string addition(int j) const { return kv::varied_slo(added(j), 30 + j, extra_); }
  std::string in_directory(int j, int i) const {
    return kv::varied_slo(found(j, i), 40 + 3 * j + i, extra_);
  }

  std::string base_catalog;
  std::map<std::string, Entry> old_entries;  // of base_catalog
  std::map<std::string, Entry> new_entries;  // of the shaders the runs bring

 private:
  // Used for the fixtures and for the files plan() writes alike; the expected entries match the
  // written shaders only if both are made with the same value.
  int extra_;
};

// Lays out the files of the batch's runs and says what each is to do. The b's that runs replace
// or delete are drawn without repetition, so that no two runs of a batch touch one entry.
std::vector<Planned> plan(const BatchKind& kind, const Shaders& shaders, const kv::Workspace& ws,
                          std::mt19937_64& random) {
  // Beside upkeep runs, the others replace only shaders of the tree, with the tree's versions.
  const bool upkeep =
      std::find(kind.actions.begin(), kind.actions.end(), Action::upkeep) != kind.actions.end();
  // With upkeep runs the draw stops at b14. A replacement of b17, say, would survive or be pruned
  // depending on which run came first; for b00 to b14 both kinds of run bring the same new
  // version, so the order does not matter.
  std::vector<int> bs(upkeep ? kTree : kBase);
  for (std::size_t k = 0; k < bs.size(); ++k) bs[k] = static_cast<int>(k);
  std::shuffle(bs.begin(), bs.end(), random);
  std::vector<Planned> runs;
  for (int j = 0; j < kRuns; ++j) {
    const std::string n = std::to_string(j);
    const int k = bs[j];
    const std::string b = two("b", k);
    Planned p{kind.actions[j], {}, {}, {}};
    switch (p.action) {
      case Action::add:
        ws.dir.write("add" + n + "/" + Shaders::added(j) + ".slo", shaders.addition(j));
        p.args = {"-a", "add" + n + "\\" + Shaders::added(j)};
        p.names = {Shaders::added(j)};
        p.reports = {{"\tAdded `" + Shaders::added(j) + "' from add" + n + "\\" +
                      Shaders::added(j) + ".slo\n"}};
        break;
      case Action::replace:
        ws.dir.write("rep" + n + "/" + b + ".slo", shaders.new_version(k));
        p.args = {"-r", "rep" + n + "\\" + b};
        p.names = {b};
        p.reports = {{"\tAdding/replacing `" + b + "' from rep" + n + "\\" + b + ".slo\n"}};
        break;
      case Action::remove:
        p.args = {"-x", b};
        p.names = {b};
        if (kind.with_catalog) {
          p.reports = {{"\tDeleted `" + b + "'\n"}};
        } else {
          // Either line is accepted because the order of the runs is open: the catalog may still
          // be missing or may already hold other runs' shaders. The name itself is in neither case
          // present, as no other run of the batch draws it.
          p.reports = {{"*** Can't delete shaders from an empty file!\n",
                        "Couldn't delete shader `" + b + "': not found.\n"}};
        }
        break;
      case Action::search:
        ws.dir.mkdir("d" + n);
        for (int i = 0; i < kPerDirectory; ++i) {
          const std::string name = Shaders::found(j, i);
          ws.dir.write("d" + n + "/" + name + ".slo", shaders.in_directory(j, i));
          p.names.push_back(name);
          p.reports.push_back({"\tAdded `" + name + "' from " + name + ".slo\n"});
        }
        p.args = {"d" + n};
        break;
      case Action::upkeep: {
        std::vector<std::pair<std::string, std::string>> members;
        for (int t = 0; t < kTree; ++t) {
          if (t < kTreeFiles) {
            // Each upkeep run of the batch writes the same tree again with the same bytes. That is
            // harmless, as planning ends before the first process is created.
            ws.dir.write("tree/" + two("b", t) + ".slo", shaders.new_version(t));
          } else {
            members.emplace_back(two("b", t), shaders.new_version(t));
          }
          p.names.push_back(two("b", t));
        }
        ws.dir.write("tree/set.slb", slo_library(members));
        // No reports are set here: what one upkeep run prints depends on what earlier ones have
        // done, so check_batch() counts the removal lines over the whole batch instead.
        p.args = {"--refresh", "--prune", "--libraries", "tree"};
        break;
      }
    }
    runs.push_back(std::move(p));
  }
  // Varies the order in which the processes are created. Directory numbers were fixed above, so
  // they follow the task and not the place in this list.
  std::shuffle(runs.begin(), runs.end(), random);
  return runs;
}

std::string entry_names(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries) text += (text.empty() ? "" : " ") + e.name;
  return text;
}

// Checks one batch; returns the violations found.
std::vector<std::string> check_batch(const BatchKind& kind, const Shaders& shaders,
                                     const std::vector<Planned>& runs,
                                     const std::vector<e2e::Result>& results,
                                     const kv::Workspace& ws) {
  std::vector<std::string> problems;
  std::map<std::string, Entry> expected;
  // The model starts from the old entries or from nothing, and the loop below applies each run's
  // effect. The mixed batch goes from 20 entries to 20 + 2 added - 2 deleted + 6 found = 26;
  // without a catalog it ends with 2 + 2 + 6 = 10, the replacements then being additions.
  if (kind.with_catalog) expected = shaders.old_entries;
  std::set<std::string> touched;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Planned& p = runs[i];
    const e2e::Result& r = results[i];
    const std::string who =
        "kolvane " + one_line(p.args[0] + (p.args.size() > 1 ? " " + p.args[1] : "")) + ": ";
    // A -x without a catalog deletes nothing, and says so with status 2; every other run does
    // all it was asked.
    const int wanted = !kind.with_catalog && p.action == Action::remove ? 2 : 0;
    if (r.signal != 0 || r.status != wanted) {
      problems.push_back(who + "status " + std::to_string(r.status) + ", " + one_line(r.err));
    } else if (!r.err.empty() && r.err != kWaiting) {
      problems.push_back(who + "reported \"" + one_line(r.err) + "\"");
    }
    for (const std::vector<std::string>& any : p.reports) {
      const bool said = std::any_of(any.begin(), any.end(), [&](const std::string& line) {
        return r.out.find(line) != std::string::npos;
      });
      if (!said) problems.push_back(who + "did not report \"" + one_line(any.front()) + "\"");
    }
    if (p.action == Action::upkeep) {
      for (int k = kTree; k < kBase; ++k) {
        // Touched names are those whose presence in the backup depends on the order of the runs;
        // the backup check below excuses them.
        touched.insert(two("b", k));
        expected.erase(two("b", k));
      }
    }
    for (const std::string& name : p.names) {
      touched.insert(name);
      if (p.action == Action::remove) {
        expected.erase(name);
      } else {
        expected[name] = shaders.new_entries.at(name);
      }
    }
  }

  // The first upkeep run removes what the tree lacks; the later ones find it gone.
  if (std::any_of(runs.begin(), runs.end(),
                  [](const Planned& p) { return p.action == Action::upkeep; })) {
    for (int k = kTree; k < kBase; ++k) {
      const std::string line =
          "\tRemoved `" + two("b", k) + "' (not found in the searched directories)\n";
      const long said = std::count_if(results.begin(), results.end(), [&](const e2e::Result& r) {
        return r.out.find(line) != std::string::npos;
      });
      // Zero means that a removal went unreported, two or more that several runs each believed
      // they had removed the same entry.
      if (said != 1) {
        problems.push_back(one_line(line) + " reported by " + std::to_string(said) + " runs");
      }
    }
  }

  const Files files{ws.dir.read("shaders.txt"), ws.dir.read("shaders.bak"),
                    ws.dir.read("shaders.tmp"), ws.dir.read("shaders.bak.tmp")};
  if (files.temp || files.backup_temp) problems.push_back("a temporary file stays");
  if (!files.catalog) {
    problems.push_back("no shaders.txt");
    return problems;
  }
  const Reading got = read_catalog(*files.catalog);
  // No return here: the entries read before the error are still compared, so the report also shows
  // what is lost.
  if (!got.ok) problems.push_back("shaders.txt does not read back: " + one_line(got.error));
  std::map<std::string, Entry> held;
  for (const Entry& e : got.entries) {
    if (!held.emplace(e.name, e).second)
      problems.push_back("shaders.txt holds " + e.name + " twice");
  }
  for (const auto& [name, entry] : expected) {
    const auto it = held.find(name);
    if (it == held.end()) {
      problems.push_back("the entry " + name + " is lost");
    } else if (!(it->second == entry)) {
      problems.push_back("the entry " + name + " is not the version the batch leaves");
    }
  }
  // The other half of the comparison: the loop above finds missing or differing entries, this one
  // finds surplus names.
  for (const auto& [name, entry] : held) {
    if (!expected.contains(name)) problems.push_back("the deleted entry " + name + " is back");
  }

  // The backup is the catalog as one of the batch's runs found it.
  if (files.backup) {
    const Reading backup = read_catalog(*files.backup);
    if (!backup.ok) problems.push_back("shaders.bak does not read back: " + one_line(backup.error));
    std::set<std::string> names;
    for (const Entry& e : backup.entries) {
      const auto in = [&](const std::map<std::string, Entry>& m) {
        const auto it = m.find(e.name);
        return it != m.end() && it->second == e;
      };
      // Which run left the backup is unknown, so its exact contents cannot be predicted. Each
      // entry must still equal a complete old or new version, and no name may come twice.
      if (!names.insert(e.name).second || (!in(shaders.old_entries) && !in(shaders.new_entries))) {
        problems.push_back("shaders.bak holds entries of no catalog of the batch: " +
                           entry_names(backup.entries));
        break;
      }
    }
    if (kind.with_catalog) {
      for (const auto& [name, entry] : shaders.old_entries) {
        // An entry that no run touches is in the catalog at every stage, so any stage saved as the
        // backup must have it. In the mixed batch 4 of the b's are touched and 16 must be there;
        // upkeep runs touch all 20.
        if (!touched.contains(name) && !names.contains(name)) {
          problems.push_back("shaders.bak lacks the untouched entry " + name);
          break;
        }
      }
    }
  }
  return problems;
}

}  // namespace

std::vector<Figures> concurrency_sweep(const ConcurrencySettings& s) {
  using A = Action;
  const std::vector<A> mixed = {A::add,    A::add,    A::replace, A::replace,
                                A::remove, A::remove, A::search,  A::search};
  const std::vector<BatchKind> kinds = {
      {"8 -a", true, std::vector<A>(kRuns, A::add)},
      {"mixed", true, mixed},
      {"8 dirs", true, std::vector<A>(kRuns, A::search)},
      {"8 creations", false, std::vector<A>(kRuns, A::search)},
      {"mixed, none", false, mixed},
      {"8 upkeeps", true, std::vector<A>(kRuns, A::upkeep)},
      {"upkeep, -r",
       true,
       {A::upkeep, A::upkeep, A::upkeep, A::upkeep, A::replace, A::replace, A::replace,
        A::replace}},
  };
  const Shaders shaders(s.kolvane, s.extra);
  // One generator serves all kinds in turn, so the draws of a later kind depend on the seed and
  // also on the number of batches before it.
  std::mt19937_64 random(s.seed ^ 0x636f6e63);
  std::vector<Figures> all;
  bool kept = false;
  for (const BatchKind& kind : kinds) {
    Figures f{"concurrency", kind.name};
    long overlapping = 0;
    long waited = 0;
    for (int batch = 0; batch < s.batches; ++batch) {
      kv::Workspace ws;
      if (kind.with_catalog) ws.dir.write("shaders.txt", shaders.base_catalog);
      const std::vector<Planned> runs = plan(kind, shaders, ws, random);
      std::vector<e2e::Result> results;
      {
        // Every child waits between fork and exec until the gate opens: the eight start at
        // one moment and the catalog's lock orders them.
        e2e::StartGate gate;
        // Declared after the gate and so destroyed before it, since the options given to each
        // child point to the gate.
        std::vector<std::unique_ptr<e2e::Process>> children;
        for (const Planned& p : runs) {
          e2e::Options o = ws.options(p.args);
          o.gate = &gate;
          children.push_back(std::make_unique<e2e::Process>(s.kolvane, o));
        }
        // Must come before the first finish(), which would otherwise wait for a child still held
        // at the gate. Results are collected in creation order, so that results[i] belongs to
        // runs[i] as check_batch() expects.
        gate.open();
        for (auto& child : children) results.push_back(child->finish());
      }
      f.runs += kRuns;
      const long waits = std::count_if(results.begin(), results.end(),
                                       [](const e2e::Result& r) { return r.err == kWaiting; });
      waited += waits;
      // Evidence that the runs really met: a batch in which none waited may pass without having
      // put the lock to the test.
      if (waits > 0) ++overlapping;
      const std::vector<std::string> problems = check_batch(kind, shaders, runs, results, ws);
      for (const std::string& problem : problems) {
        f.violation(kind.name + " batch " + std::to_string(batch) + ": " + problem);
      }
      if (problems.empty()) f.outcome("batch whose runs all exited 0 with their effect kept");
      if (!problems.empty() && !kept && !s.keep.empty()) {
        // Set before the copy and shared by all kinds, so one directory at most is kept. The copy
        // is made inside the loop because ws ends with this batch, and through an error code so
        // that a failed copy does not stop the sweep.
        kept = true;
        std::error_code ec;
        std::filesystem::copy(ws.dir.path(), s.keep, std::filesystem::copy_options::recursive, ec);
      }
    }
    f.note = std::to_string(waited) + " of " + std::to_string(f.runs) +
             " runs waited for another (the note); " + std::to_string(overlapping) + " of " +
             std::to_string(s.batches) + " batches overlapped";
    all.push_back(std::move(f));
  }
  return all;
}

}  // namespace sweep
