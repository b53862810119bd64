# Certificates and a timestamp server for the signature's tests (tests/release/test-signature and
# test-package source this file), made with openssl in the current folder:
#   autoridade                 ca.pem/ca.key: the test authority, and openssl ca's configuration
#   emitir NAME KIND FROM TO [CN]
#                              NAME.pem/NAME.key issued by the authority; KIND assinatura
#                              (code signing), tls (a TLS server's) or carimbo (timestamping);
#                              FROM and TO as openssl ca's dates (YYYYMMDDHHMMSSZ)
#   pfx NAME PASSWORD [sem-cadeia]
#                              NAME.pfx, with the authority's certificate unless sem-cadeia
#   iniciar_carimbo            an RFC 3161 server on a loopback port (openssl ts behind Python's
#                              HTTP server), signing with carimbo.pem: sets CARIMBO (its URL) and
#                              CARIMBO_PID
# Nothing but loopback: the caller runs in a network namespace of its own.

autoridade() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3 -subj "/CN=Trevalo CA de teste" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
  touch index.txt && echo 1000 >serial
  cat >ca.cnf <<'EOF'
[ ca ]
default_ca = autoridade
[ autoridade ]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = politica
unique_subject = no
[ politica ]
commonName = supplied
organizationName = optional
[ assinatura ]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
[ tls ]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
[ carimbo ]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = critical,timeStamping
EOF
}

emitir() {
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" \
    -subj "/CN=${5:-Solvena Sistemas (teste)}/O=Solvena Sistemas" 2>/dev/null
  openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in "$1.csr" -out "$1.pem" -notext \
    -extensions "$2" -startdate "$3" -enddate "$4" 2>/dev/null
}

pfx() {
  local cadeia=(-certfile ca.pem)
  [ "${3:-}" != sem-cadeia ] || cadeia=()
  openssl pkcs12 -export -inkey "$1.key" -in "$1.pem" "${cadeia[@]}" -out "$1.pfx" -passout "pass:$2"
}

iniciar_carimbo() {
  cat >ts.cnf <<'EOF'
[ tsa ]
default_tsa = carimbo
[ carimbo ]
serial = ./ts-serial
crypto_device = builtin
signer_cert = ./carimbo.pem
certs = ./ca.pem
signer_key = ./carimbo.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
  echo 01 >ts-serial
  cat >carimbo.py <<'EOF'
import http.server, subprocess
class Carimbo(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        pedido = self.rfile.read(int(self.headers["Content-Length"]))
        r = subprocess.run(["openssl", "ts", "-reply", "-config", "ts.cnf", "-queryfile", "/dev/stdin",
                            "-out", "/dev/stdout"], input=pedido, capture_output=True)
        self.send_response(200 if r.returncode == 0 else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(r.stdout)))
        self.end_headers()
        self.wfile.write(r.stdout)
    def log_message(self, *args):
        pass
s = http.server.HTTPServer(("127.0.0.1", 0), Carimbo)
with open("porta", "w") as f:
    f.write(f"{s.server_address[1]}\n")
s.serve_forever()
EOF
  # The port through a pipe: reading it waits for the server to be listening, without polling.
  rm -f porta && mkfifo porta
  /usr/bin/python3 carimbo.py &
  CARIMBO_PID=$!
  local porta=""
  read -r -t 60 porta <porta || true
  [ -n "$porta" ] || { echo "the timestamp server gave no port" >&2; return 1; }
  CARIMBO=http://127.0.0.1:$porta
}
