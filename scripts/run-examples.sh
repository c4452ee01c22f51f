#!/usr/bin/env bash
# Builds kolvane, runs it on the bundled examples in a fresh directory and shows the catalog:
# first a new catalog from the shader files of examples/shaders, then two shaders of the
# library examples/extras.slb added to it (the run updates the catalog through shaders.bak and
# shaders.tmp).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" "$root/build" --target kolvane
kolvane="$root/build/src/kolvane/kolvane"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/shaders" "$root/examples/extras.slb" "$work/"
home="$work/.home"   # an empty HOME, so that no rendermn.ini of the user's changes the run
mkdir "$home"
cd "$work"

# run <why a status 2 is expected> <kolvane arguments...>: runs kolvane and says in words how it
# ended when the status is not 0. Status 2 says that the run finished but left something undone
# (the imager vignette.slo is refused, on purpose); 1 is a failure and ends the script.
run() {
  local why=$1; shift
  echo
  echo "\$ kolvane $*"
  local status=0
  env -i HOME="$home" PATH="/usr/bin:/bin" "$kolvane" "$@" 2>&1 || status=$?
  case $status in
    0) ;;
    2)
      echo "(exit status 2: kolvane finished the run but left something undone," \
        "as the *** lines say)"
      [ -z "$why" ] || echo "($why)"
      ;;
    1) echo "(exit status 1: kolvane failed)" ;;
    *) echo "(exit status $status)" ;;
  esac
  [ "$status" -ne 1 ]
}

echo "In a fresh directory holding a copy of examples/shaders and examples/extras.slb:"
run "vignette.slo holds an imager shader, which a catalog does not take" shaders
run "" -a extras.glossy -a extras.spotlight
echo
echo "--- shaders.txt (CR LF line ends shown as plain line ends) ---"
tr -d '\r' < shaders.txt
