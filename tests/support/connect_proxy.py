#!/usr/bin/python3
"""An HTTP CONNECT proxy on loopback, as an office's proxy is for HTTPS: it tunnels the client's
TLS to the target it names, without looking into it. Only loopback targets are tunnelled.

    --registro FILE      one line per CONNECT tunnelled or refused: its target ("127.0.0.1:8443")
    --eventos FILE       one line per request received: "<connection> <method> <target> <authorization>",
                         the authorization "-" when none came, else its scheme and, for NTLM, the
                         message's type and (type 3) the user it names: "NTLM 1", "NTLM 3 usuario=ana"
    --recusar CODE       answer every CONNECT with this status instead (403: the proxy refuses)
    --autenticacao LIST  ask who the user is, as a domain's proxy does: a CONNECT without an
                         authorization answers 407 with one Proxy-Authenticate per scheme of the
                         comma-separated LIST ("NTLM", "Negotiate,NTLM", "Basic"), on a connection
                         kept open. NTLM runs its handshake: a type-1 message gets a type-2
                         challenge, a type-3 message the tunnel.
    --recusar-usuario    the NTLM handshake's type-3 message answers 407 again: the user is refused
    --pac FILE           a GET (any path) answers with FILE's content, read at each request: the
                         proxy serves its own automatic configuration script
    --pac-mudo           a GET gets no answer at all while the proxy runs: a WPAD or PAC server that
                         never answers

Prints "PORTA <n>" on its first line once it listens. Ends on SIGTERM.
"""
import argparse
import base64
import itertools
import os
import select
import signal
import socket
import socketserver
import struct
import sys
import threading
import time

NTLM_ASSINATURA = b"NTLMSSP\0"


def desafio_ntlm():
    """A type-2 message: Unicode, NTLM, the extended session security, a target and its info."""
    alvo = "TREVALO".encode("utf-16le")
    info = b""
    for tipo, valor in ((2, "TREVALO"), (1, "PROXY")):
        v = valor.encode("utf-16le")
        info += struct.pack("<HH", tipo, len(v)) + v
    info += struct.pack("<HH", 0, 0)
    flags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00008000 | 0x00010000 | 0x00080000 | 0x00800000
    inicio = 48
    cabecalho = (NTLM_ASSINATURA + struct.pack("<I", 2) +
                 struct.pack("<HHI", len(alvo), len(alvo), inicio) +
                 struct.pack("<I", flags) + os.urandom(8) + b"\0" * 8 +
                 struct.pack("<HHI", len(info), len(info), inicio + len(alvo)))
    return base64.b64encode(cabecalho + alvo + info).decode()


def ler_ntlm(valor):
    """(type, user) of an NTLM message in base64; (None, "") when it is none."""
    try:
        m = base64.b64decode(valor.strip(), validate=True)
    except ValueError:
        return None, ""
    if len(m) < 12 or not m.startswith(NTLM_ASSINATURA):
        return None, ""
    tipo = struct.unpack_from("<I", m, 8)[0]
    usuario = ""
    if tipo == 3 and len(m) >= 64:
        tamanho, _, inicio = struct.unpack_from("<HHI", m, 36)
        flags = struct.unpack_from("<I", m, 60)[0]
        bruto = m[inicio:inicio + tamanho]
        usuario = bruto.decode("utf-16le" if flags & 1 else "latin-1", "replace")
    return tipo, usuario


class Tunel(socketserver.StreamRequestHandler):
    # Unbuffered: the headers are read byte by byte, so that nothing of the tunnel's first bytes
    # stays behind in a buffer.
    rbufsize = 0

    def evento(self, texto):
        if self.server.eventos:
            with self.server.trava, open(self.server.eventos, "a", encoding="utf-8") as f:
                f.write(f"{self.conexao} {texto}\n")

    def responder(self, status, cabecalhos=(), corpo=b""):
        linhas = [f"HTTP/1.1 {status}"] + list(cabecalhos) + [f"Content-Length: {len(corpo)}", "", ""]
        self.wfile.write("\r\n".join(linhas).encode() + corpo)
        self.wfile.flush()

    def handle(self):
        self.conexao = next(self.server.contador)
        # One request after another on the same connection while the proxy asks who the user is.
        while self.pedido():
            pass

    def pedido(self):
        """Serves one request; True when the connection stays open for another."""
        linha = self.rfile.readline(8192).decode("latin-1").strip()
        if not linha:
            return False
        autorizacao = ""
        while True:
            cabecalho = self.rfile.readline(8192)
            if cabecalho in (b"\r\n", b"\n", b""):
                break
            nome, _, valor = cabecalho.decode("latin-1").partition(":")
            if nome.strip().lower() == "proxy-authorization":
                autorizacao = valor.strip()
        partes = linha.split()
        if len(partes) != 3:
            self.responder("400 Bad Request")
            return False
        metodo, alvo = partes[0], partes[1]
        esquema, _, credencial = autorizacao.partition(" ")
        tipo, usuario = ler_ntlm(credencial) if esquema.upper() == "NTLM" else (None, "")
        descricao = "-" if not autorizacao else esquema
        if tipo is not None:
            descricao += f" {tipo}" + (f" usuario={usuario}" if tipo == 3 else "")
        self.evento(f"{metodo} {alvo} {descricao}")

        if metodo == "GET":
            return self.servir_pac()
        if metodo != "CONNECT":
            self.responder("405 Method Not Allowed")
            return False
        if self.server.autenticacao:
            if tipo == 1 and "NTLM" in self.server.autenticacao:
                self.responder("407 Proxy Authentication Required",
                               [f"Proxy-Authenticate: NTLM {desafio_ntlm()}", "Proxy-Connection: keep-alive"])
                return True
            if tipo != 3 or self.server.recusar_usuario:
                self.responder("407 Proxy Authentication Required",
                               [f"Proxy-Authenticate: {e}" + (' realm="escritorio"' if e == "Basic" else "")
                                for e in self.server.autenticacao] + ["Proxy-Connection: keep-alive"])
                # A refused handshake ends its connection, as an NTLM proxy does.
                return tipo != 3
        if self.server.registro:
            with self.server.trava, open(self.server.registro, "a", encoding="utf-8") as f:
                f.write(alvo + "\n")
        if self.server.recusar:
            self.responder(f"{self.server.recusar} Recusado")
            return False
        self.tunelar(alvo)
        return False

    def servir_pac(self):
        if self.server.pac_mudo:
            # Holds the request unanswered until the client lets go or the proxy ends.
            fim = time.monotonic() + 300
            while time.monotonic() < fim:
                prontos, _, _ = select.select([self.connection], [], [], 1)
                if prontos and not self.connection.recv(4096):
                    break
            return False
        if not self.server.pac:
            self.responder("404 Not Found")
            return False
        with open(self.server.pac, "rb") as f:
            self.responder("200 OK", ["Content-Type: application/x-ns-proxy-autoconfig", "Connection: close"],
                           f.read())
        return False

    def tunelar(self, alvo):
        host, _, porta = alvo.rpartition(":")
        if host not in ("127.0.0.1", "localhost"):
            self.responder("403 Forbidden")
            return
        try:
            destino = socket.create_connection(("127.0.0.1", int(porta)), timeout=10)
        except (OSError, ValueError):
            self.responder("502 Bad Gateway")
            return
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.wfile.flush()
        cliente = self.connection
        pares = {cliente: destino, destino: cliente}
        try:
            while True:
                prontos, _, _ = select.select(list(pares), [], [], 60)
                if not prontos:
                    return
                for s in prontos:
                    dados = s.recv(65536)
                    if not dados:
                        return
                    pares[s].sendall(dados)
        except OSError:
            return
        finally:
            destino.close()


class Servidor(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--registro")
    p.add_argument("--eventos")
    p.add_argument("--recusar", type=int, default=0)
    p.add_argument("--autenticacao", default="")
    p.add_argument("--recusar-usuario", action="store_true")
    p.add_argument("--pac")
    p.add_argument("--pac-mudo", action="store_true")
    a = p.parse_args()
    servidor = Servidor(("127.0.0.1", 0), Tunel)
    servidor.registro = a.registro
    servidor.eventos = a.eventos
    servidor.recusar = a.recusar
    servidor.autenticacao = [e.strip() for e in a.autenticacao.split(",") if e.strip()]
    servidor.recusar_usuario = a.recusar_usuario
    servidor.pac = a.pac
    servidor.pac_mudo = a.pac_mudo
    servidor.trava = threading.Lock()
    servidor.contador = itertools.count(1)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(f"PORTA {servidor.server_address[1]}", flush=True)
    servidor.serve_forever()


if __name__ == "__main__":
    main()
