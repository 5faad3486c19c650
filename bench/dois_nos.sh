# Sourced by the benchmarks that put two nodes behind nginx.
# prepara_bancada: the temporary folder $T, a private Firebird server's folder and password for
# this run, everything started here stopped and $T removed at exit; porta_livre prints a free port.
prepara_bancada() {
  T=$(mktemp -d)
  export ONDARIA_FB_TESTE_DIR="$T/fb"
  ONDARIA_BANCO_SENHA=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  export ONDARIA_BANCO_SENHA
  trap limpa EXIT
}
limpa() {
  kill $(jobs -p) 2>/dev/null || true
  [ -f "$T/nginx.pid" ] && kill "$(cat "$T/nginx.pid")" 2>/dev/null || true
  bash scripts/firebird_teste.sh stop || true
  rm -rf "$T"
}
porta_livre() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# inicia_dois_nos: starts nodes n1 and n2 of the installation in $T/p on the Firebird server (port
# $FB, databases in $D) on ports $P1 and $P2, and writes the shipped nginx site for them, listening
# on $PN, to $T/site.conf. The nodes' logs go to $T/n1.log and $T/n2.log.
inicia_dois_nos() {
  local n p
  for n in 1 2; do
    eval "p=\$P$n"
    (cd "$T/p" && ONDARIA_SERVIDOR_PORTA=$p ONDARIA_SERVIDOR_NO=n$n ONDARIA_BANCO_LOCAL_EMBUTIDO=N \
      ONDARIA_SERVIDOR_PROXIES_CONFIAVEIS=127.0.0.1 ONDARIA_SERVIDOR_TEMP="$T/p/var/temp/n$n" \
      ONDARIA_BANCO_RAIZ_MOTOR="$T/p/var/firebird-n$n" \
      ONDARIA_LANCAMENTO_BANCOS="127.0.0.1/$FB:$D/ORVO.FDB;127.0.0.1/$FB:$D/SYSTEM.DAT;127.0.0.1/$FB:$D/ORVO_FOTOS.FDB" \
      exec "$BIN" serve >"$T/n$n.log" 2>&1) &
  done
  sed -e "s/127.0.0.1:8081/127.0.0.1:$P1/g" -e "s/127.0.0.1:8082/127.0.0.1:$P2/g" -e "s/listen 80;/listen 127.0.0.1:$PN;/" \
    -e '/listen \[::\]:80;/d' deploy/nginx/ondaria.conf >"$T/site.conf"
}
