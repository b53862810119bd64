#!/usr/bin/python3
"""An HTTP CONNECT proxy on loopback, as an office's proxy is for HTTPS: it tunnels the client's
TLS to the target it names, without looking into it. Only loopback targets are tunnelled.

    --registro FILE   one line per CONNECT received: its target ("127.0.0.1:8443")
    --recusar CODE    answer every CONNECT with this status instead (403: the proxy refuses)

Prints "PORTA <n>" on its first line once it listens. Ends on SIGTERM.
"""
import argparse
import select
import signal
import socket
import socketserver
import sys
import threading


class Tunel(socketserver.StreamRequestHandler):
    # Unbuffered: the headers are read byte by byte, so that nothing of the tunnel's first bytes
    # stays behind in a buffer.
    rbufsize = 0

    def handle(self):
        linha = self.rfile.readline(8192).decode("latin-1").strip()
        while True:
            cabecalho = self.rfile.readline(8192)
            if cabecalho in (b"\r\n", b"\n", b""):
                break
        partes = linha.split()
        if len(partes) != 3 or partes[0] != "CONNECT":
            self.wfile.write(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        alvo = partes[1]
        if self.server.registro:
            with self.server.trava, open(self.server.registro, "a", encoding="utf-8") as f:
                f.write(alvo + "\n")
        if self.server.recusar:
            self.wfile.write(f"HTTP/1.1 {self.server.recusar} Recusado\r\nContent-Length: 0\r\n\r\n".encode())
            return
        host, _, porta = alvo.rpartition(":")
        if host not in ("127.0.0.1", "localhost"):
            self.wfile.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        try:
            destino = socket.create_connection(("127.0.0.1", int(porta)), timeout=10)
        except OSError:
            self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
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
    p.add_argument("--recusar", type=int, default=0)
    a = p.parse_args()
    servidor = Servidor(("127.0.0.1", 0), Tunel)
    servidor.registro = a.registro
    servidor.recusar = a.recusar
    servidor.trava = threading.Lock()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(f"PORTA {servidor.server_address[1]}", flush=True)
    servidor.serve_forever()


if __name__ == "__main__":
    main()
