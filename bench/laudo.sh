#!/bin/sh
# The laboratory report: the in-process engine (bench_laudo) beside a warm headless Chromium
# printing the same report from HTML (chromium_laudo.js), one after the other on one core; then
# the whole "Resultado" page event with its median and 99th percentile.
#
#   bench/laudo.sh [build-dir] [chromium-iterations]
set -eu
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz/build}
n=${2:-20}
nucleo=${ONDARIA_BENCH_CPU:-0}
saida=$(mktemp -d)
trap 'rm -rf "$saida"' EXIT

taskset -c "$nucleo" "$build/bench/bench_laudo" --benchmark_repetitions=3 \
    --benchmark_out="$saida/motor.json" --benchmark_out_format=json > /dev/null
NODE_PATH=${NODE_PATH:-$raiz/node_modules} taskset -c "$nucleo" node "$raiz/bench/chromium_laudo.js" "$n" \
    > "$saida/chromium.json"

python3 - "$saida/motor.json" "$saida/chromium.json" <<'PY'
import json, statistics, sys
motor = json.load(open(sys.argv[1]))
chromium = json.loads(open(sys.argv[2]).read().strip().splitlines()[-1])
fator = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
corridas = [b for b in motor["benchmarks"] if b["run_name"] == "BM_Laudo_20000006300" and b.get("run_type") == "iteration"]
laudo = [b["real_time"] * fator[b["time_unit"]] for b in corridas]
cpu = statistics.median(b["cpu_time"] * fator[b["time_unit"]] for b in corridas)
paginas = int(corridas[0]["paginas"])
eventos = [b for b in motor["benchmarks"] if b["run_name"].startswith("BM_Evento_Resultado") and b.get("run_type") == "iteration"]
a, c = statistics.median(laudo), chromium["laudo_ms"]
print("%-46s %12s %12s %8s" % ("documento", "em processo", "Chromium", "razão"))
print("%-46s %9.2f ms %9.2f ms %7.1fx" % ("laudo 20000006300 (17 resultados, %d páginas)" % paginas, a, c, c / a))
print("  (tempo de processador do laudo em processo: %.2f ms)" % cpu)
print("evento \"Resultado\" inteiro (%d x %d): mediana %.2f ms, p99 %.2f ms"
      % (len(eventos), eventos[0]["iterations"], statistics.median(e["mediana_ms"] for e in eventos),
         max(e["p99_ms"] for e in eventos)))
PY
