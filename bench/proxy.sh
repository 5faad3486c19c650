#!/usr/bin/env bash
# Two nodes on the Firebird server behind nginx (the shipped site, deploy/nginx/ondaria.conf),
# beside one node alone on embedded databases and beside nginx serving the file from disk, in
# one run on this machine:
#   (a) a static file: wrk through nginx to the two nodes, on the node alone, on nginx from disk;
#   (b) the identification "Confirmar" event on 100 sessions: through nginx, and on the node alone.
# Usage: bash bench/proxy.sh [seconds=10]
set -euo pipefail
cd "$(dirname "$0")/.."
DUR="${1:-10}"
BIN="$PWD/build/ondaria"
command -v nginx >/dev/null || { echo "nginx is needed: bash scripts/setup.sh"; exit 1; }
source bench/dois_nos.sh
prepara_bancada
FB=$(bash scripts/firebird_teste.sh start)

# The node alone: embedded databases of its own.
mkdir -p "$T/s" "$T/p"
(cd "$T/s" && "$BIN" create-databases >/dev/null)
PS=$(porta_livre)
(cd "$T/s" && ONDARIA_SERVIDOR_PORTA=$PS exec "$BIN" serve >"$T/s.log" 2>&1) &
# Two nodes on the Firebird server.
(cd "$T/p" && "$BIN" create-databases >/dev/null)
D="$T/p/var/VELTO/DADOS"
printf '[Conexao]\nDataBase=127.0.0.1/%s:%s/ORVO.FDB\nSO_Servidor=LINUX\n' "$FB" "$D" >"$T/p/var/files/Config.ini"
P1=$(porta_livre); P2=$(porta_livre); PN=$(porta_livre); PD=$(porta_livre)
inicia_dois_nos
cat >"$T/nginx.conf" <<NGX
worker_processes 1;
pid $T/nginx.pid;
error_log $T/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  include /etc/nginx/mime.types;
  sendfile on;
  client_body_temp_path $T/ngb; proxy_temp_path $T/ngp; fastcgi_temp_path $T/ngf; uwsgi_temp_path $T/ngu; scgi_temp_path $T/ngs;
  server { listen 127.0.0.1:$PD; root $PWD/web; }
  include $T/site.conf;
}
NGX
nginx -c "$T/nginx.conf" -p "$T" -e "$T/nginx-error.log"
for f in s n1 n2; do for _ in $(seq 100); do grep -q "Ondaria em" "$T/$f.log" 2>/dev/null && break; sleep 0.2; done; done

ARQ=/files/js/marvento.js
echo "== (a) static $ARQ, wrk -t2 -c100 -d${DUR}s"
for alvo in "nginx, from disk|$PD" "nginx in front of two nodes|$PN" "one node alone|$PS"; do
  echo "-- ${alvo%|*}"
  wrk -t2 -c100 -d"${DUR}s" --latency "http://127.0.0.1:${alvo#*|}$ARQ" | grep -E 'Requests/sec|99%|Non-2xx'
done

echo "== (b) identification Confirmar on 100 sessions, wrk -t2 -c100 -d${DUR}s"
for alvo in "nginx in front of two nodes|$PN" "one node alone|$PS"; do
  P=${alvo#*|}
  COOKIES=""
  for i in $(seq 100); do
    J="$T/cj$P-$i"
    CHAVE=$(curl -s -c "$J" -b "$J" "http://127.0.0.1:$P/?tela=AGENDA" | grep -o 'X-Ondaria-Sessao&quot;:&quot;[0-9a-f]*' | grep -o '[0-9a-f]*$')
    curl -s -c "$J" -b "$J" -H 'HX-Request: true' -H "X-Ondaria-Sessao: $CHAVE" -X POST \
      "http://127.0.0.1:$P/ev" --data '_f=MainForm&_c=pmnTopo&_e=acao&_a=ondariaIdentificacao' -o /dev/null
    COOKIES="$COOKIES$(awk '$6=="ondaria_sessao"{print $7}' "$J"),$CHAVE,$(awk '$6=="ondaria_no"{print $7}' "$J");"
  done
  echo "-- ${alvo%|*} (sessions per node: $(echo "$COOKIES" | tr ';' '\n' | awk -F, 'NF==3{print $3}' | sort | uniq -c | tr '\n' ' '))"
  ONDARIA_WRK_COOKIES="$COOKIES" wrk -t2 -c100 -d"${DUR}s" --latency -s bench/wrk_identificacao.lua \
    "http://127.0.0.1:$P" | grep -E 'Requests/sec|50%|99%|erros|Non-2xx'
done
