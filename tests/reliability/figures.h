// The figures of one sweep over one scenario: runs, faults injected, outcomes and violations.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sweep {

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

// The text on one line: line feeds shown as '|'.
inline std::string one_line(std::string s) {
  for (char& c : s) {
    if (c == '\n') c = '|';
  }
  return s;
}

}  // namespace sweep
