#!/usr/bin/env bash
# Builds kolvane, runs it on the bundled examples in a fresh directory and shows the catalog.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" "$root/build" --target kolvane
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/." "$work/"
cd "$work"
echo "\$ kolvane shaders   (in a fresh copy of examples/)"
"$root/build/src/catalog/kolvane" shaders || true
echo
echo "--- shaders.txt ---"
cat shaders.txt 2>/dev/null | tr -d '\r' || echo "(no catalog written)"
