#!/usr/bin/env bash
# Bookings through HTTP (bench/agendamento_http.py: page load, identification, the lists,
# "Agendar", confirmation), in one run on this machine, the same workload on:
#   (a) nginx (the shipped site) in front of two nodes on the Firebird server (private, started here);
#   (b) one node alone on embedded databases.
# Each installation gets the same seeded citizens, each booked once, and its places raised so that
# none runs out.
# Usage: bash bench/agendamento.sh [bookings=300] [workers=8]
set -euo pipefail
cd "$(dirname "$0")/.."
N="${1:-300}"
W="${2:-8}"
BIN="$PWD/build/ondaria"
command -v nginx >/dev/null || { echo "nginx is needed: bash scripts/setup.sh"; exit 1; }
source bench/dois_nos.sh
prepara_bancada

# Both installations: the demo databases, the same seeded citizens, places that never run out.
for inst in s p; do
  mkdir -p "$T/$inst"
  (cd "$T/$inst" && "$BIN" create-databases >/dev/null && "$BIN" seed --patients $((N * 4)) >/dev/null)
  printf 'UPDATE AGENDA_VAGAS SET QTD_VAGAS = QTD_AGENDADA + 1000000;\ncommit;\n' |
    ISC_USER=SYSDBA FIREBIRD="$T/$inst/var/firebird" isql-fb -q "$T/$inst/var/VELTO/DADOS/ORVO.FDB" >/dev/null
done
# The seeded citizens who confirm with a CPF: "cns;dd/mm/yyyy;cpf".
printf "SELECT '#' || TRIM(NCARTAO) || ';' || LPAD(EXTRACT(DAY FROM DATANASCIMENTO), 2, '0') || '/' ||
  LPAD(EXTRACT(MONTH FROM DATANASCIMENTO), 2, '0') || '/' || EXTRACT(YEAR FROM DATANASCIMENTO) || ';' || TRIM(CPF)
  FROM CADSOCIAL WHERE CPF IS NOT NULL AND NMATRICULA > 1000 ORDER BY NMATRICULA;\n" |
  ISC_USER=SYSDBA FIREBIRD="$T/s/var/firebird" isql-fb -q "$T/s/var/VELTO/DADOS/ORVO.FDB" |
  sed -n 's/^#//p' | tr -d ' ' >"$T/cidadaos.txt"
echo "== $N bookings, $W workers, $(wc -l <"$T/cidadaos.txt") citizens to choose from"

FB=$(bash scripts/firebird_teste.sh start)
PS=$(porta_livre)
(cd "$T/s" && ONDARIA_SERVIDOR_PORTA=$PS ONDARIA_SERVIDOR_TEMP="$T/s/var/temp" exec "$BIN" serve >"$T/s.log" 2>&1) &
D="$T/p/var/VELTO/DADOS"
printf '[Conexao]\nDataBase=127.0.0.1/%s:%s/ORVO.FDB\nSO_Servidor=LINUX\n' "$FB" "$D" >"$T/p/var/files/Config.ini"
P1=$(porta_livre); P2=$(porta_livre); PN=$(porta_livre)
inicia_dois_nos
cat >"$T/nginx.conf" <<NGX
worker_processes 1;
pid $T/nginx.pid;
error_log $T/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $T/ngb; proxy_temp_path $T/ngp; fastcgi_temp_path $T/ngf; uwsgi_temp_path $T/ngu; scgi_temp_path $T/ngs;
  include $T/site.conf;
}
NGX
nginx -c "$T/nginx.conf" -p "$T" -e "$T/nginx-error.log"
for f in s n1 n2; do for _ in $(seq 150); do grep -q "Ondaria em" "$T/$f.log" 2>/dev/null && break; sleep 0.2; done; done

# Each configuration books its own half of the citizens.
head -n "$N" "$T/cidadaos.txt" >"$T/c1.txt"
tail -n +"$((N + 1))" "$T/cidadaos.txt" | head -n "$N" >"$T/c2.txt"
echo "-- nginx in front of two nodes on the Firebird server"
python3 bench/agendamento_http.py "http://127.0.0.1:$PN" "$T/c1.txt" "$N" "$W"
echo "-- one node alone, embedded"
python3 bench/agendamento_http.py "http://127.0.0.1:$PS" "$T/c2.txt" "$N" "$W"
echo "-- bookings per node behind nginx: n1 $(grep -c 'rota=/ev status=200' "$T/n1.log") events, n2 $(grep -c 'rota=/ev status=200' "$T/n2.log") events"
