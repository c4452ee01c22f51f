#!/bin/sh
# The durable floor of an update of DIR/shaders.txt to the catalog NEW: what any update that keeps
# a backup and puts its new catalog in place in one step must do with the bytes. The old catalog
# is copied to the backup, the new one written to a temporary file and flushed to the disk, then
# renamed over the catalog.
# Usage: durable_floor.sh DIR NEW
set -e
cd "$1"
cp shaders.txt shaders.bak
dd if="$2" of=shaders.tmp bs=1M conv=fsync status=none
mv shaders.tmp shaders.txt
