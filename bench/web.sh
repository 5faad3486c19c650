#!/usr/bin/env bash
# The web server beside nginx, in one run on this machine:
#   (a) a static file: wrk on ondaria and on nginx serving the same file;
#   (b) the identification "Confirmar" event, which runs its two look-ups, on 100 open sessions;
#   (c) memory per idle session: the process's resident size before and after opening N sessions.
# (a) and (b) also print the CPU time each answered request cost the server and wrk itself: on a
# machine shared with the load generator, what a request costs says more than the rate alone.
# Usage: bash bench/web.sh [seconds=20] [sessions=1000]
set -euo pipefail
cd "$(dirname "$0")/.."
DUR="${1:-20}"
NSESS="${2:-1000}"
# ONDARIA_BIN: another build of the program (a before/after comparison on the same scripts).
BIN="${ONDARIA_BIN:-$PWD/build/ondaria}"
command -v nginx >/dev/null || { echo "nginx is needed: apt-get install -y nginx-light"; exit 1; }
command -v wrk >/dev/null || { echo "wrk is needed: apt-get install -y wrk"; exit 1; }

T=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; [ -f "$T/nginx.pid" ] && kill "$(cat "$T/nginx.pid")" 2>/dev/null || true; rm -rf "$T"' EXIT
export ONDARIA_CAMINHOS_ARQUIVOS="$T/files/" ONDARIA_CAMINHOS_DADOS="$T/VELTO/DADOS" ONDARIA_SERVIDOR_TEMP="$T/temp"
"$BIN" create-databases >/dev/null
# ONDARIA_WEB_PORTA: another pair of ports (two runs on one machine).
PORTA_O="${ONDARIA_WEB_PORTA:-18077}"; PORTA_N=$((PORTA_O + 1))
ONDARIA_SERVIDOR_PORTA=$PORTA_O "$BIN" serve > "$T/serve.log" 2>&1 &
PID_O=$!
cat > "$T/nginx.conf" <<NGX
worker_processes auto;
pid $T/nginx.pid;
error_log $T/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  include /etc/nginx/mime.types;
  sendfile on;
  server { listen 127.0.0.1:$PORTA_N; root $PWD/web; }
}
NGX
nginx -c "$T/nginx.conf" -p "$T"
for _ in $(seq 50); do grep -q user= "$T/serve.log" && break; sleep 0.2; done
ARQ=/files/js/marvento.js
# CPU time (user + system, clock ticks) of a process and its children's threads, and the
# server's CPU per answered request over one wrk run: what a request costs, apart from the share
# of the two cores that wrk itself takes.
TICK=$(getconf CLK_TCK)
cpu() {
  local total=0 p
  for p in "$@"; do total=$((total + $(awk '{print $14 + $15}' "/proc/$p/stat"))); done
  echo "$total"
}
# CPU time of this shell's finished children (wrk), in microseconds, into FILHOS: called without
# a subshell, which would have no children of its own.
cpu_filhos() {
  times > "$T/times"
  FILHOS=$(awk 'NR == 2 { t = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } printf "%d", t * 1e6 }' "$T/times")
}
mede() {
  # mede "<pids>" wrk-arguments...: wrk's figures, then the server's and wrk's own CPU per request
  # (microseconds).
  local pids=$1; shift
  local antes depois w_antes w_depois pedidos
  antes=$(cpu $pids)
  cpu_filhos; w_antes=$FILHOS
  wrk "$@" > "$T/wrk.out"
  cpu_filhos; w_depois=$FILHOS
  depois=$(cpu $pids)
  grep -E 'Requests/sec|^ +50%|^ +99%|erros|Non-2xx' "$T/wrk.out"
  pedidos=$(awk '/requests in/{print $1}' "$T/wrk.out")
  pedidos=$(( pedidos > 0 ? pedidos : 1 ))
  echo "CPU per request: server $(( (depois - antes) * 1000000 / TICK / pedidos )) us, wrk $(( (w_depois - w_antes) / pedidos )) us"
}
NGINX_PIDS="$(cat "$T/nginx.pid") $(awk -v m="$(cat "$T/nginx.pid")" '$4 == m {print $1}' /proc/[0-9]*/stat 2>/dev/null)"
echo "== (a) static $ARQ, wrk -t2 -c100 -d${DUR}s"
echo "-- nginx"; mede "$NGINX_PIDS" -t2 -c100 -d"${DUR}s" --latency "http://127.0.0.1:$PORTA_N$ARQ"
echo "-- ondaria"; mede "$PID_O" -t2 -c100 -d"${DUR}s" --latency "http://127.0.0.1:$PORTA_O$ARQ"

echo "== (b) identification Confirmar on 100 sessions, wrk -t2 -c100 -d${DUR}s"
URL=$(grep -o 'http://[^ ]*?user=[0-9A-F]*' "$T/serve.log" | head -1)
COOKIES=""
# Each page load is a session of its own, named by the key its page sends with every event.
for i in $(seq 100); do
  J="$T/cj$i"
  CHAVE=$(curl -s -c "$J" -b "$J" "$URL" | grep -o 'X-Ondaria-Sessao&quot;:&quot;[0-9a-f]*' | grep -o '[0-9a-f]*$')
  curl -s -c "$J" -b "$J" -H 'HX-Request: true' -H "X-Ondaria-Sessao: $CHAVE" -X POST \
    "http://127.0.0.1:$PORTA_O/ev" --data '_f=MainForm&_c=pmnTopo&_e=acao&_a=ondariaIdentificacao' -o /dev/null
  COOKIES="$COOKIES$(awk '$6=="ondaria_sessao"{print $7}' "$J"),$CHAVE;"
done
ONDARIA_WRK_COOKIES="$COOKIES" mede "$PID_O" -t2 -c100 -d"${DUR}s" --latency -s bench/wrk_identificacao.lua \
  "http://127.0.0.1:$PORTA_O"

echo "== (c) memory per session ($NSESS sessions): launched and unused, then each used once"
kill $PID_O; wait $PID_O 2>/dev/null || true
ONDARIA_SERVIDOR_PORTA=$PORTA_O "$BIN" serve > "$T/serve.log" 2>&1 &
PID_O=$!
for _ in $(seq 50); do grep -q user= "$T/serve.log" && break; sleep 0.2; done
URL=$(grep -o 'http://[^ ]*?user=[0-9A-F]*' "$T/serve.log" | head -1)
# One session warms the pools and the caches that all sessions share.
curl -s "$URL" -o /dev/null
rss() { awk '/VmRSS/{print $2}' "/proc/$PID_O/status"; }
# One browser (one cookie) opening many pages, as tabs and reloads do.
J="$T/cjm"
curl -s -c "$J" -b "$J" "$URL" -o /dev/null
ANTES=$(rss)
for i in $(seq "$NSESS"); do
  curl -s -c "$J" -b "$J" "$URL" | grep -o 'X-Ondaria-Sessao&quot;:&quot;[0-9a-f]*' | grep -o '[0-9a-f]*$'
done > "$T/chaves"
LANCADAS=$(rss)
echo "launched, unused: RSS before ${ANTES} kB, after ${LANCADAS} kB:" \
  "$(( (LANCADAS - ANTES) * 1024 / NSESS )) bytes per session; cache folders: $(find "$T/temp" -mindepth 1 -maxdepth 1 | wc -l)"
# Each session then opens the identification form once and is left idle.
while read -r CHAVE; do
  curl -s -c "$J" -b "$J" -H 'HX-Request: true' -H "X-Ondaria-Sessao: $CHAVE" -X POST \
    "http://127.0.0.1:$PORTA_O/ev" --data '_f=MainForm&_c=pmnTopo&_e=acao&_a=ondariaIdentificacao' -o /dev/null
done < "$T/chaves"
USADAS=$(rss)
echo "used once, idle: RSS after ${USADAS} kB: $(( (USADAS - ANTES) * 1024 / NSESS )) bytes per session;" \
  "cache folders: $(find "$T/temp" -mindepth 1 -maxdepth 1 | wc -l)"
