#!/usr/bin/python3
"""HTTPS server on loopback for the tests and for rehearsals (a local vendor download server).

Serves the files of a folder over TLS, HTTP/1.1 with keep-alive. A folder without index.html
gets the usual generated listing. The optional file "_regras.json" in the served folder, read on
every request, gives per-path behaviours (key: the request path without its query):

    {"/a/Instala.exe": {"status": 404, "body": "...",        # answer this status instead
                        "redirect": "https://...",          # 302 to this location
                        "set_cookie": "k=v",                # add a Set-Cookie header
                        "omit_length": true,                # no Content-Length, close at the end
                        "content_length": "abc",            # announce this Content-Length text
                        "close_after": 1000,                # send this many bytes, then drop
                        "stall_after": 1000, "stall_seconds": 30,   # send, then go silent
                        "intervalos": true,                 # honour "Range: bytes=N-" with 206,
                                                            # and If-Range against the file's ETag
                                                            # and Last-Modified (200 when neither)
                        "ignorar_if_range": true,           # a server that takes the range whatever
                                                            # If-Range says
                        "recusar_intervalo": true,          # answer a range request 416
                        "etag": "\"v1\""}}                  # this ETag; null sends none

Prints "PORTA <n>" on its first line once it listens; one JSON line per request is appended to
--registro when given. Ends on SIGTERM.
"""
import argparse
import email.utils
import functools
import http.server
import json
import os
import shutil
import signal
import socket
import ssl
import sys
import threading
import time
import urllib.parse

BLOCO = 1 << 20


class Manipulador(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        # The handshake runs on the request's own thread, so that a client that gives up on the
        # certificate does not hold up the others.
        self.request.do_handshake()
        self._cookie = None
        super().setup()

    def log_message(self, fmt, *args):
        pass

    def _regra(self):
        caminho = urllib.parse.urlsplit(self.path).path
        try:
            with open(os.path.join(self.server.raiz, "_regras.json"), encoding="utf-8") as f:
                regras = json.load(f)
        except FileNotFoundError:
            return {}
        return regras.get(caminho, {})

    def _registrar(self):
        if not self.server.registro:
            return
        linha = json.dumps({
            "caminho": self.path,
            "metodo": self.command,
            "intervalo": self.headers.get("Range", ""),
            "se_ainda": self.headers.get("If-Range", ""),
            "cookie": self.headers.get("Cookie", ""),
            "porta_cliente": self.client_address[1],
        }, ensure_ascii=False)
        with self.server.trava, open(self.server.registro, "a", encoding="utf-8") as f:
            f.write(linha + "\n")

    def do_GET(self):
        self._registrar()
        regra = self._regra()
        if "redirect" in regra:
            self.send_response(302)
            self.send_header("Location", regra["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "status" in regra:
            corpo = regra.get("body", "").encode("utf-8")
            self.send_response(int(regra["status"]))
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(corpo)))
            self.end_headers()
            self.wfile.write(corpo)
            return
        if not regra:
            return super().do_GET()
        self._enviar_com_regra(regra)

    def do_HEAD(self):
        self._registrar()
        super().do_HEAD()

    def send_response(self, code, message=None):
        super().send_response(code, message)
        cookie = getattr(self, "_cookie", None)
        if cookie:
            self.send_header("Set-Cookie", cookie)
            self._cookie = None

    def copyfile(self, source, outputfile):
        shutil.copyfileobj(source, outputfile, BLOCO)

    def _enviar_com_regra(self, regra):
        caminho = self.translate_path(self.path)
        if os.path.isdir(caminho):
            caminho = os.path.join(caminho, "index.html")
        if not os.path.isfile(caminho):
            self.send_error(404, "File not found")
            return
        info = os.stat(caminho)
        tamanho = info.st_size
        etag = regra.get("etag", '"%x-%x"' % (info.st_mtime_ns, tamanho))
        modificado = email.utils.formatdate(info.st_mtime, usegmt=True)
        self._cookie = regra.get("set_cookie")
        inicio = 0
        pedido = self.headers.get("Range", "")
        if regra.get("intervalos") and pedido.startswith("bytes=") and pedido.endswith("-"):
            inicio = int(pedido[6:-1])
            se_ainda = self.headers.get("If-Range")
            if se_ainda is not None and not regra.get("ignorar_if_range") and se_ainda not in (etag, modificado):
                inicio = 0  # the file is no longer the one the client has a part of: all of it
            if regra.get("recusar_intervalo") or inicio >= tamanho:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % tamanho)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        if inicio:
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (inicio, tamanho - 1, tamanho))
            tamanho -= inicio
        else:
            self.send_response(200)
        if etag is not None:
            self.send_header("ETag", etag)
        self.send_header("Last-Modified", modificado)
        self.send_header("Content-Type", self.guess_type(caminho))
        if regra.get("omit_length"):
            self.send_header("Connection", "close")
            self.close_connection = True
        elif "content_length" in regra:
            self.send_header("Content-Length", str(regra["content_length"]))
        else:
            self.send_header("Content-Length", str(tamanho))
        self.end_headers()
        limite = regra.get("close_after", regra.get("stall_after"))
        enviado = 0
        with open(caminho, "rb") as f:
            f.seek(inicio)
            while True:
                quanto = BLOCO if limite is None else min(BLOCO, limite - enviado)
                if quanto <= 0:
                    break
                bloco = f.read(quanto)
                if not bloco:
                    break
                self.wfile.write(bloco)
                enviado += len(bloco)
        if regra.get("omit_length") and limite is None:
            # Without a length only TLS's close_notify tells the client that the body is whole;
            # a well-behaved server sends it (and Schannel refuses a body ended without it).
            self.wfile.flush()
            try:
                self.connection.settimeout(2)
                self.connection.unwrap()
            except (OSError, ValueError):
                pass
        if "stall_after" in regra:
            self.wfile.flush()
            time.sleep(float(regra.get("stall_seconds", 30)))
        if "close_after" in regra or "stall_after" in regra:
            self.close_connection = True
            try:
                self.request.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class Servidor(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that refuse the certificate or hang up are part of the tests.
        pass


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--raiz", required=True, help="folder to serve")
    p.add_argument("--cert", required=True, help="server certificate (PEM)")
    p.add_argument("--chave", required=True, help="server key (PEM)")
    p.add_argument("--endereco", default="127.0.0.1")
    p.add_argument("--porta", type=int, default=0, help="0: chosen by the system")
    p.add_argument("--registro", default="", help="file that gets one JSON line per request")
    a = p.parse_args()

    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    raiz = os.path.abspath(a.raiz)
    servidor = Servidor((a.endereco, a.porta), functools.partial(Manipulador, directory=raiz))
    servidor.raiz = raiz
    servidor.registro = a.registro
    servidor.trava = threading.Lock()
    contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexto.load_cert_chain(a.cert, a.chave)
    servidor.socket = contexto.wrap_socket(servidor.socket, server_side=True, do_handshake_on_connect=False)
    print("PORTA %d" % servidor.server_address[1], flush=True)
    servidor.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
