#!/usr/bin/env bash
# Loopback throughput of vantrel-app under `wrk` (apt-get install wrk): the solve request, the
# page, the catalog and the FFT of 4,096 samples as the website sends it, each with 1 and with 16
# clients, printing requests per second and the server's CPU time per request. Every request
# opens a new connection (the server answers with Connection: close). Run after `make build`:
#   bash bench/app_load.sh [SECONDS] [PROGRAM...]
# With several programs (another build's vantrel-app, say), each serves this checkout's website
# and every row runs them one after the other, so a change in the machine's load falls on all
# alike; the last column names the program by its place in the list (1 = the first).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift $(($# > 0 ? 1 : 0))
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(build/app/vantrel-app)
for app in "${programs[@]}"; do
  [ -x "$app" ] || { echo "$app is missing: build first (make build)" >&2; exit 1; }
done
command -v wrk >/dev/null || { echo "wrk is missing: apt-get install wrk" >&2; exit 1; }
site=$PWD/share/vantrel/www
scratch=$(mktemp -d)
servers=()
stop() {
  for server in "${servers[@]}"; do kill "$server" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap stop EXIT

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

ports=()
for i in "${!programs[@]}"; do
  "${programs[$i]}" 0 "$site" >"$scratch/banner$i" 2>&1 &
  servers+=($!)
  for ((tries = 0; tries < 100; tries++)); do grep -q 'Vantrel: ' "$scratch/banner$i" && break; sleep 0.05; done
  port=$(sed -n 's/^Vantrel: http:\/\/127\.0\.0\.1:\([0-9]*\)$/\1/p' "$scratch/banner$i")
  [ -n "$port" ] || { cat "$scratch/banner$i" >&2; exit 1; }
  ports+=("$port")
done
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

printf '%-28s %8s %12s %14s %8s\n' request clients requests/s "CPU ms/req" program
for row in "solve /api/solve" "- /index.html" "- /api/catalog" "fft /api/workbench"; do
  read -r script target <<<"$row"
  args=()
  [ "$script" = - ] || args=(-s "$scratch/$script.lua")
  for clients in 1 16; do
    for i in "${!programs[@]}"; do
      url="http://127.0.0.1:${ports[$i]}$target"
      wrk -t1 -c"$clients" -d1s "${args[@]}" "$url" >/dev/null
      before=$(cpu "${servers[$i]}")
      out=$(wrk -t1 -c"$clients" -d"${seconds}s" "${args[@]}" "$url")
      after=$(cpu "${servers[$i]}")
      requests=$(awk '/requests in/ { print $1 }' <<<"$out")
      rate=$(awk '/Requests\/sec/ { print $2 }' <<<"$out")
      awk -v t="$target" -v c="$clients" -v r="$rate" -v n="$requests" -v d="$((after - before))" -v k="$ticks" \
        -v p="$((i + 1))" 'BEGIN { printf "%-28s %8d %12.0f %14.3f %8d\n", t, c, r, d * 1000 / k / n, p }'
      grep -E 'errors|Non-2xx' <<<"$out" || true
    done
  done
done
