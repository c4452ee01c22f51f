#!/usr/bin/env bash
# Runs the kolvane benchmarks; see bench.py for the scenarios and options.
# Usage: run.sh <path-to-kolvane> [scenario...] [--runs N] [--tmp DIR] [--keep] [--tavrek PATH]
set -euo pipefail
exec python3 "$(dirname "$0")/bench.py" "$@"
