#!/usr/bin/env bash
# Loopback throughput of vantrel-app under `wrk` (apt-get install wrk): the solve request, the
# page, the catalog and the FFT of 4,096 samples as the website sends it, each with 1 and with 16
# clients, printing requests per second and the server's CPU time per request. Every request
# opens a new connection (the server answers with Connection: close). Run after `make build`:
#   bash bench/app_load.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
app=build/app/vantrel-app
[ -x "$app" ] || { echo "build first: make build" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing: apt-get install wrk" >&2; exit 1; }
scratch=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server"; rm -rf "$scratch"' EXIT

# The FFT request: the samples the signals benchmark uses, as the page's text field holds them.
awk 'BEGIN {
  printf "{\"topic\":\"signals\",\"input\":\"{\\\"operation\\\":\\\"fft\\\",\\\"x\\\":\\\""
  for (i = 0; i < 4096; i++) {
    v = 8 * sin(0.37 * i) + 2 * cos(1.91 * i)
    v = (v < 0 ? -int(-v + 0.5) : int(v + 0.5)) / 4
    printf "%s%g", (i ? "," : ""), v
  }
  printf "\\\",\\\"fs\\\":1000,\\\"window\\\":\\\"rectangular\\\",\\\"pad\\\":false}\"}"
}' >"$scratch/fft.json"
printf '{"domain":"algebra","topic":"numeric_evaluation","input":"2*(3+4)^2"}' >"$scratch/solve.json"
for name in fft solve; do
  printf 'local f = io.open("%s")\nwrk.method = "POST"\nwrk.body = f:read("*a")\nf:close()\n' \
    "$scratch/$name.json" >"$scratch/$name.lua"
done

"$app" 0 >"$scratch/banner" 2>&1 &
server=$!
for ((i = 0; i < 100; i++)); do grep -q 'Vantrel: ' "$scratch/banner" && break; sleep 0.05; done
port=$(sed -n 's/^Vantrel: http:\/\/127\.0\.0\.1:\([0-9]*\)$/\1/p' "$scratch/banner")
[ -n "$port" ] || { cat "$scratch/banner" >&2; exit 1; }
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$server/stat"; }

printf '%-28s %8s %12s %14s\n' request clients requests/s "CPU ms/req"
for row in "solve /api/solve" "- /index.html" "- /api/catalog" "fft /api/workbench"; do
  read -r script target <<<"$row"
  args=()
  [ "$script" = - ] || args=(-s "$scratch/$script.lua")
  for clients in 1 16; do
    wrk -t1 -c"$clients" -d1s "${args[@]}" "http://127.0.0.1:$port$target" >/dev/null
    before=$(cpu)
    out=$(wrk -t1 -c"$clients" -d"${seconds}s" "${args[@]}" "http://127.0.0.1:$port$target")
    after=$(cpu)
    requests=$(awk '/requests in/ { print $1 }' <<<"$out")
    rate=$(awk '/Requests\/sec/ { print $2 }' <<<"$out")
    awk -v t="$target" -v c="$clients" -v r="$rate" -v n="$requests" -v d="$((after - before))" -v k="$ticks" \
      'BEGIN { printf "%-28s %8d %12.0f %14.3f\n", t, c, r, d * 1000 / k / n }'
    grep -E 'errors|Non-2xx' <<<"$out" || true
  done
done
