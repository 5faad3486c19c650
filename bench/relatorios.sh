#!/bin/sh
# Report rendering: the in-process engine (bench_relatorios) and its anchor, a warm headless
# Chromium printing the same documents from HTML (chromium_pdf.js), in the same run; prints
# both times and the ratio. Both run on one core (taskset), one after the other.
#
#   bench/relatorios.sh [build-dir] [chromium-iterations]
set -eu
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz/build}
n=${2:-20}
nucleo=${ONDARIA_BENCH_CPU:-0}
saida=$(mktemp -d)
trap 'rm -rf "$saida"' EXIT

taskset -c "$nucleo" "$build/bench/bench_relatorios" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_out="$saida/motor.json" --benchmark_out_format=json
NODE_PATH=${NODE_PATH:-$raiz/node_modules} taskset -c "$nucleo" node "$raiz/bench/chromium_pdf.js" "$n" \
    > "$saida/chromium.json"

python3 - "$saida/motor.json" "$saida/chromium.json" <<'PY'
import json, sys
motor = json.load(open(sys.argv[1]))
chromium = json.loads(open(sys.argv[2]).read().strip().splitlines()[-1])
med = {b["run_name"]: b for b in motor["benchmarks"] if b.get("aggregate_name") == "median"}
def ms(nome):
    b = med[nome]
    fator = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * fator
print()
print("%-44s %12s %12s %8s" % ("documento", "em processo", "Chromium", "razão"))
for nome, chave, rotulo in [("BM_Comprovante", "comprovante_ms", "comprovante de agendamento (1 página)"),
                            ("BM_GuiaEncaminhamento", "guia_ms", "guia de encaminhamento (1 página Carta)"),
                            ("BM_Tabela150Linhas", "tabela150_ms", "tabela de 150 linhas (3 páginas)")]:
    a, c = ms(nome), chromium[chave]
    print("%-44s %9.2f ms %9.2f ms %7.1fx" % (rotulo, a, c, c / a))
b50 = med["BM_Relatorio50Paginas"]
print("relatório de 50 páginas: %.0f páginas/s num núcleo; pico de memória %.1f MB"
      % (b50["paginas_por_s"], max(b["maxrss_kb"] for b in med.values()) / 1024))
PY
