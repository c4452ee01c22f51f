#include "scenario.h"

#include <stdexcept>

#include "slo/slo_builder.h"

namespace sweep {

namespace {

std::string numbered(const char* prefix, int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%02d", prefix, i);
  return buf;
}

// The catalog that kolvane makes of shaders `first` to `last` (prefix "s").
std::string catalog_of(const std::string& kolvane, int first, int last, int extra) {
  kv::Workspace ws;
  for (int i = first; i <= last; ++i)
    ws.dir.write(numbered("s", i) + ".slo", kv::varied_slo(numbered("s", i), i, extra));
  const e2e::Result r = e2e::run(kolvane, ws.options({}));
  const std::optional<std::string> made = ws.dir.read("shaders.txt");
  if (r.status != 0 || !made) throw std::runtime_error("a catalog was not made: " + r.err);
  return *made;
}

// The old catalog of an update: twenty shaders catalogued by kolvane itself; the backup of the
// update before, which held ten of them.
void set_old_catalog(Scenario& sc, const std::string& kolvane, int extra) {
  sc.before.catalog = catalog_of(kolvane, 0, 19, extra);
  sc.before.backup = catalog_of(kolvane, 0, 9, extra);
  const Reading old = read_catalog(*sc.before.catalog);
  if (!old.ok || old.entries.size() != 20) throw std::runtime_error("the old catalog is wrong");
  sc.old_entries = old.entries;
}

// Runs kolvane untouched on the fixture and keeps what it gives as the reference.
void take_reference(Scenario& sc, const std::string& kolvane) {
  kv::Workspace ws;
  sc.set_up(ws);
  sc.reference = e2e::run(kolvane, ws.options(sc.args));
  sc.reference_files = sc.observe(ws);
  if (sc.reference.status != 0 || !sc.reference_files.catalog) {
    throw std::runtime_error(sc.name + ": the untouched run failed: " + sc.reference.err);
  }
  const Reading r = read_catalog(*sc.reference_files.catalog);
  if (!r.ok) throw std::runtime_error(sc.name + ": the new catalog does not read back");
  sc.reference_entries = r.entries;
}

}  // namespace

std::string describe(const std::optional<std::string>& bytes) {
  return bytes ? std::to_string(bytes->size()) + " bytes" : std::string("absent");
}

void Scenario::set_up(const kv::Workspace& ws) const {
  for (const std::string& d : dirs) ws.dir.mkdir(d);
  for (const auto& [name, bytes] : files) ws.dir.write(name, bytes);
  if (before.catalog) ws.dir.write(host_path("shaders.txt"), *before.catalog);
  if (before.backup) ws.dir.write(host_path("shaders.bak"), *before.backup);
}

std::string Scenario::host_path(const std::string& file) const {
  return dest.empty() ? file : dest + "/" + file;
}

Files Scenario::observe(const kv::Workspace& ws) const {
  return Files{ws.dir.read(host_path("shaders.txt")), ws.dir.read(host_path("shaders.bak")),
               ws.dir.read(host_path("shaders.tmp")), ws.dir.read(host_path("shaders.bak.tmp"))};
}

namespace {

std::string left_over(const Files& f) {
  if (f.temp) return "shaders.tmp stays (" + describe(f.temp) + ")";
  if (f.backup_temp) return "shaders.bak.tmp stays (" + describe(f.backup_temp) + ")";
  return "";
}

}  // namespace

std::string Scenario::untouched(const Files& f) const {
  if (f.catalog != before.catalog) {
    return update ? "shaders.txt is not the old catalog: " + describe(f.catalog)
                  : "a new shaders.txt stays (" + describe(f.catalog) + ")";
  }
  if (f.backup != before.backup) {
    return "shaders.bak is not the earlier run's backup: " + describe(f.backup);
  }
  return left_over(f);
}

std::string Scenario::as_reference(const Files& f) const {
  if (f.catalog != reference_files.catalog) return "shaders.txt differs from the untouched run";
  if (f.backup != reference_files.backup) return "shaders.bak differs from the untouched run";
  return left_over(f);
}

Scenario make_create(const std::string& kolvane, int extra) {
  Scenario sc;
  sc.name = "create";
  sc.args = {"-d", "out", "-r", "rep\\s18", "-a", "add\\s19", "lib"};
  sc.dest = "out";
  sc.shown = "out";
  sc.dirs = {"out"};
  for (int i = 0; i < 18; ++i)
    sc.files["lib/" + numbered("s", i) + ".slo"] = kv::varied_slo(numbered("s", i), i, extra);
  sc.files["rep/s18.slo"] = kv::varied_slo("s18", 18, extra);
  sc.files["add/s19.slo"] = kv::varied_slo("s19", 19, extra);
  sc.files["lib/dup.slo"] = sc.files["add/s19.slo"];  // a duplicate the search reports
  // A backup that an earlier update left beside the catalog; a creation leaves it alone.
  sc.before.backup = catalog_of(kolvane, 30, 32, extra);
  take_reference(sc, kolvane);
  if (sc.reference_files.backup != sc.before.backup) throw std::runtime_error("backup changed");
  return sc;
}

Scenario make_update(const std::string& kolvane, int extra) {
  Scenario sc;
  sc.name = "update";
  sc.update = true;
  sc.shown = ".";

  set_old_catalog(sc, kolvane, extra);

  // A new version of s03, larger than the two entries deleted, so that the rewrite outgrows the
  // old catalog and a file size limit can stop the temporary file.
  sc.files["rep/s03.slo"] = kv::varied_slo("s03", 103, extra + 24);
  sc.files["add/n00.slo"] = kv::varied_slo("n00", 20, extra);
  for (int i = 1; i <= 4; ++i)
    sc.files["lib2/" + numbered("n", i) + ".slo"] = kv::varied_slo(numbered("n", i), 20 + i, extra);
  sc.files["lib2/s07.slo"] = kv::varied_slo("s07", 7, extra);  // already catalogued
  const std::vector<std::string> options = {"-r", "rep\\s03", "-a", "add\\n00",
                                            "-x", "s05",      "-x", "s11"};

  // The rewrite alone: the same options without the directory.
  sc.args = options;
  take_reference(sc, kolvane);
  sc.rewrite = *sc.reference_files.catalog;

  sc.args.push_back("lib2");
  sc.again_status = 2;
  take_reference(sc, kolvane);
  if (sc.reference_files.backup != sc.before.catalog) {
    throw std::runtime_error("no backup was made");
  }
  return sc;
}

Scenario make_upkeep(const std::string& kolvane, int extra) {
  Scenario sc;
  sc.name = "upkeep";
  sc.update = true;
  sc.shown = ".";
  set_old_catalog(sc, kolvane, extra);

  // s00 to s09 as files, s10 to s14 in a library, every third one changed; s15 to s19 gone; two
  // new shaders, one of them in a library that also holds a duplicate of s00.
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < 15; ++i) {
    const std::string bytes = kv::varied_slo(numbered("s", i), i % 3 == 0 ? 100 + i : i, extra);
    if (i < 10) {
      sc.files["tree/" + numbered("s", i) + ".slo"] = bytes;
    } else {
      members.emplace_back(numbered("s", i), bytes);
    }
  }
  sc.files["tree/set.slb"] = slo_library(members);
  sc.files["tree/n00.slo"] = kv::varied_slo("n00", 20, extra);
  sc.files["tree/zz.slb"] = slo_library(
      {{"n01", kv::varied_slo("n01", 21, extra)}, {"s00", kv::varied_slo("s00", 0, extra)}});
  sc.args = {"--refresh", "--prune", "--libraries", "tree"};
  take_reference(sc, kolvane);
  // The whole catalog is written at the end of the search.
  sc.rewrite = *sc.reference_files.catalog;
  if (sc.reference_files.backup != sc.before.catalog || sc.reference_entries.size() != 17) {
    throw std::runtime_error("the refresh did not prune and back up as planned");
  }
  return sc;
}

}  // namespace sweep
