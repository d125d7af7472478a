#!/usr/bin/env bash
# Runs every fuzz target in DIR for SECONDS on its seed corpus; new inputs go to a scratch
# directory so the repository's corpus changes only by hand. Any crash fails the run.
set -euo pipefail
dir=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
shopt -s nullglob
targets=("$dir"/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz smoke: no targets"
  exit 0
fi
for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzz)
  scratch=$(mktemp -d)
  seeds=("$here/corpus/$name")
  [ -d "${seeds[0]}" ] || seeds=()
  echo "fuzz smoke: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -artifact_prefix="$scratch/" "$scratch" "${seeds[@]}" 2>"$scratch/log" || {
    tail -40 "$scratch/log"
    echo "fuzz smoke: $name failed; artifacts in $scratch"
    exit 1
  }
  grep -E '^Done|#[0-9]+.*DONE' "$scratch/log" | tail -1 || true
  rm -rf "$scratch"
done
