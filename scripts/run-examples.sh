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

# Status 2 says that a shader was refused (the imager vignette.slo is, on purpose); 1 is a
# failure and ends the script.
run() {
  echo
  echo "\$ kolvane $*"
  local status=0
  env -i HOME="$home" PATH="/usr/bin:/bin" "$kolvane" "$@" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then echo "(exit status $status)"; fi
  [ "$status" -ne 1 ]
}

echo "In a fresh directory holding a copy of examples/shaders and examples/extras.slb:"
run shaders
run -a extras.glossy -a extras.spotlight
echo
echo "--- shaders.txt (CR LF line ends shown as plain line ends) ---"
tr -d '\r' < shaders.txt
