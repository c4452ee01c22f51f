#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" "$root/build" -DBUILD_TESTING=ON
jobs=$(nproc 2>/dev/null || echo 2)

# ctest pads every test's name to the longest one; this keeps its lines within 100 columns by
# padding to a fixed column instead and cutting a longer name short with "~" on its result line
# (the line that starts the test names it in full, as does the list of failed tests).
fit() {
  awk -v cols=100 '
    function cut(name, room) {
      return length(name) <= room ? name : substr(name, 1, room - 1) "~"
    }
    match($0, /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /) {
      head = substr($0, 1, RLENGTH); rest = substr($0, RLENGTH + 1)
      if (match(rest, / \.\.\.+[ *]/)) {
        name = substr(rest, 1, RSTART - 1); tail = substr(rest, RSTART + RLENGTH - 1)
        room = cols - length(head) - 4 - 21   # 21: "   Passed    0.01 sec"
        if (room > cols - length(head) - 4 - length(tail)) room = cols - length(head) - 4 - length(tail)
        name = cut(name, room)
        dots = ""; for (i = length(name); i < room + 3; ++i) dots = dots "."
        $0 = head name " " dots tail
      }
    }
    /^ +Start +[0-9]+: / && length($0) > cols {
      match($0, /^ +Start +[0-9]+: /)
      $0 = substr($0, 1, RLENGTH) cut(substr($0, RLENGTH + 1), cols - RLENGTH)
    }
    { print; fflush() }'
}
ctest --test-dir "$root/build" --output-on-failure --no-tests=error -j "$jobs" | fit
