#!/usr/bin/env bash
# A private Firebird server for tests: its own root folder, configuration, security database,
# lock folder and port on 127.0.0.1. No system service is touched.
#   scripts/firebird_teste.sh start   # prints the port (a free one unless ONDARIA_FB_TESTE_PORTA); ONDARIA_FB_TESTE_DIR
#   scripts/firebird_teste.sh stop
# The SYSDBA password comes from ONDARIA_BANCO_SENHA (default: the stock "masterkey"), read
# through standard input, never from the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
RAIZ=$(realpath -m "${ONDARIA_FB_TESTE_DIR:-var/fbteste}")
# A port nobody listens on: several test runs on one machine each get a server of their own.
porta_livre() {
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
  return 1
}
PORTA=${ONDARIA_FB_TESTE_PORTA:-$(porta_livre)}
SENHA=${ONDARIA_BANCO_SENHA:-masterkey}

instalada() {
  for d in /usr/lib/*/firebird/3.0 /usr/lib/firebird/3.0 /opt/firebird; do
    [ -d "$d/plugins" ] && { echo "$d"; return; }
  done
  return 1
}

para() {
  if [ -f "$RAIZ/pid" ]; then
    local pid
    pid=$(cat "$RAIZ/pid")
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid"
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$RAIZ/pid"
  fi
}

case "${1:-}" in
start)
  para
  BASE=$(instalada) || { echo "Firebird não instalado" >&2; exit 1; }
  [ -x /usr/sbin/firebird ] || { echo "servidor Firebird (/usr/sbin/firebird) não instalado" >&2; exit 1; }
  mkdir -p "$RAIZ/lock" "$RAIZ/bancos"
  for f in plugins intl UDF lib firebird.msg plugins.conf; do
    [ -e "$BASE/$f" ] && ln -sfn "$BASE/$f" "$RAIZ/$f"
  done
  [ -e /etc/firebird/3.0/fbintl.conf ] && ln -sfn /etc/firebird/3.0/fbintl.conf "$RAIZ/fbintl.conf"
  cat > "$RAIZ/firebird.conf" <<CONF
RemoteServicePort = $PORTA
RemoteBindAddress = 127.0.0.1
ServerMode = Super
SecurityDatabase = $RAIZ/security3.fdb
AuthServer = Srp, Legacy_Auth
UserManager = Srp
WireCrypt = Enabled
UdfAccess = None
GuardianOption = 0
CONF
  if [ ! -f "$RAIZ/security3.fdb" ]; then
    cp /var/lib/firebird/3.0/system/security3.fdb "$RAIZ/security3.fdb"
    chmod 600 "$RAIZ/security3.fdb"
    # Embedded access to the copy, to set the password of SYSDBA.
    printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$SENHA" |
      FIREBIRD="$RAIZ" FIREBIRD_LOCK="$RAIZ/lock" isql-fb -q -user SYSDBA "$RAIZ/security3.fdb" >/dev/null
  fi
  FIREBIRD="$RAIZ" FIREBIRD_LOCK="$RAIZ/lock" setsid /usr/sbin/firebird >"$RAIZ/servidor.log" 2>&1 &
  echo $! >"$RAIZ/pid"
  # Up to 30 s: on a loaded machine the server can take well over its usual second to listen.
  for _ in $(seq 300); do
    # Listening, and it is our process that listens (not another run's server on that port).
    if ! kill -0 "$(cat "$RAIZ/pid")" 2>/dev/null; then break; fi
    if (exec 3<>"/dev/tcp/127.0.0.1/$PORTA") 2>/dev/null; then
      echo "$PORTA"
      exit 0
    fi
    sleep 0.1
  done
  echo "o servidor Firebird de teste não abriu a porta $PORTA" >&2
  cat "$RAIZ/servidor.log" >&2 || true
  para
  exit 1
  ;;
stop)
  para
  ;;
*)
  echo "uso: $0 start|stop" >&2
  exit 2
  ;;
esac
