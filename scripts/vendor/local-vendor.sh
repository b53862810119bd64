# Sourced by scripts/rehearsal and scripts/windows-run: the local vendor on loopback ports.
#   iniciar_fornecedor PASTA CODIGO
# makes the vendor's sample data (once), a CA and a server certificate for 127.0.0.1 (once), and
# starts the HTTPS download server and the FTP server on ports the system chooses. Sets
# porta_https, porta_ftp, usuario_ftp, senha_ftp and ca_fornecedor; the servers stop when the
# calling script ends (parar_fornecedor, put on its EXIT trap).

fornecedor_pids=()
parar_fornecedor() {
  local p
  for p in "${fornecedor_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}

_porta_de() {  # waits for the "PORTA n" line of a server's output file
  local arquivo="$1" i
  for i in $(seq 1 100); do
    if grep -q '^PORTA ' "$arquivo" 2>/dev/null; then sed -n 's/^PORTA //p' "$arquivo" | head -1; return; fi
    sleep 0.1
  done
  echo "fornecedor: o servidor não iniciou (veja $arquivo)" >&2
  return 1
}

iniciar_fornecedor() {
  local pasta="$1" codigo="$2" raiz
  raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  mkdir -p "$pasta"
  local dados="$pasta/fornecedor" tls="$pasta/tls"
  [ -d "$dados/https" ] || /usr/bin/python3 "$raiz/scripts/vendor/make-sample-data.py" "$dados" "$codigo"
  if [ ! -f "$tls/servidor.pem" ]; then
    mkdir -p "$tls"
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Trevalo ensaio CA" \
      -keyout "$tls/ca.key" -out "$tls/ca.pem" -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$tls/servidor.key" \
      -out "$tls/servidor.csr" 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
      > "$tls/ext.cnf"
    openssl x509 -req -in "$tls/servidor.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
      -days 30 -extfile "$tls/ext.cnf" -out "$tls/servidor.pem" 2>/dev/null
  fi
  ca_fornecedor="$tls/ca.pem"
  /usr/bin/python3 "$raiz/tests/support/https_server.py" --raiz "$dados/https" --cert "$tls/servidor.pem" \
    --chave "$tls/servidor.key" > "$pasta/https.out" 2>&1 &
  fornecedor_pids+=($!)
  usuario_ftp="tecnico.ensaio"
  senha_ftp="$(openssl rand -hex 12)"
  /usr/bin/python3 "$raiz/tests/support/ftp_server.py" --raiz "$dados/ftp" --usuario "$usuario_ftp" \
    --senha "$senha_ftp" > "$pasta/ftp.out" 2>&1 &
  fornecedor_pids+=($!)
  porta_https="$(_porta_de "$pasta/https.out")"
  porta_ftp="$(_porta_de "$pasta/ftp.out")"
}
