#!/usr/bin/env bash
# Whole-process time of `vantrel solve` for every catalog example and the 16 × 16 inverse,
# beside a C++ program that prints one line and exits (the floor any process pays to start),
# each the median of RUNS runs in the same session. Run after `make build`:
#   bash bench/cli_floor.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-31}
vantrel=build/cli/vantrel
[ -x "$vantrel" ] || { echo "build first: make build" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '#include <iostream>\nint main() { std::cout << "{}" << std::endl; }\n' >"$scratch/floor.cpp"
g++ -O2 -std=c++20 "$scratch/floor.cpp" -o "$scratch/floor"

# Median wall time in microseconds of running "$@" RUNS times with output discarded.
median_us() {
  local times=() start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null || true
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

inverse=$(awk 'BEGIN { srand(20240611); for (i = 0; i < 16; i++) { row = "";
  for (j = 0; j < 16; j++) row = row (j ? "," : "") sprintf("%.3f", (int(rand() * 19999) - 9999) / 1000);
  printf "%s%s", (i ? ";" : ""), row } }')

floor=$(median_us "$scratch/floor")
printf '%-52s %8s %6s\n' "command" "µs" "× floor"
printf '%-52s %8d %6s\n' "one-line C++ program" "$floor" "1.00"
report() {
  local name=$1 t
  shift
  t=$(median_us "$@")
  awk -v n="$name" -v t="$t" -v f="$floor" 'BEGIN { printf "%-52s %8d %6.2f\n", n, t, t / f }'
}
report "vantrel solve linear_algebra inverse (16 × 16)" "$vantrel" solve linear_algebra inverse "$inverse"
report "vantrel solve linear_algebra rref 1,2;3,4" "$vantrel" solve linear_algebra rref '1,2;3,4'
while IFS=$'\t' read -r domain topic example; do
  report "vantrel solve $domain $topic" "$vantrel" solve "$domain" "$topic" "$example"
done < <(build/bench/catalog_examples)
