#!/usr/bin/python3
"""Starts the test servers and the tools that make fixtures or read what a test wrote (pdftotext)
for the tests of the Windows cross-build, which run under Wine and cannot start Linux programs
themselves.

It listens on a loopback port (written to the file given with --porta-arquivo) and takes one
request per connection, a JSON line:
  {"argv": [...], "esperar": true}   runs the program to its end; answers {"status": N}
  {"argv": [...], "esperar": false}  starts a server; relays its first output line ("PORTA n")
                                     and stops it (SIGTERM, then SIGKILL) when the connection
                                     closes, as the test's object goes or its process ends.
Paths in argv are Linux paths already (the test translates its Windows paths). Only the programs
the tests use may be run.
"""
import argparse
import json
import os
import signal
import socket
import socketserver
import subprocess
import sys
import threading

PERMITIDOS = {"/usr/bin/python3", "/usr/bin/openssl", "/usr/bin/env", "/usr/bin/pdftotext"}
PERMITIDOS_APOS_ENV = {"/usr/bin/zip", "/usr/bin/7z", "/usr/bin/python3"}


def permitido(argv):
    if not argv or argv[0] not in PERMITIDOS:
        return False
    if argv[0] == "/usr/bin/env":
        # Only "env -C FOLDER PROGRAM ...", with a program of the list.
        return len(argv) >= 4 and argv[1] == "-C" and argv[3] in PERMITIDOS_APOS_ENV
    return True


def parar(processo):
    if processo.poll() is not None:
        return
    processo.send_signal(signal.SIGTERM)
    try:
        processo.wait(timeout=5)
    except subprocess.TimeoutExpired:
        processo.kill()
        processo.wait()


class Pedido(socketserver.StreamRequestHandler):
    def handle(self):
        try:
            pedido = json.loads(self.rfile.readline(1 << 20).decode("utf-8"))
            argv = [str(a) for a in pedido["argv"]]
        except (ValueError, KeyError, TypeError):
            self.wfile.write(b'{"erro": "pedido malformado"}\n')
            return
        if not permitido(argv):
            self.wfile.write(json.dumps({"erro": "programa recusado: " + (argv[0] if argv else "")}).encode() + b"\n")
            return
        if pedido.get("esperar", True):
            try:
                status = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, timeout=600).returncode
            except (OSError, subprocess.TimeoutExpired):
                status = -1
            self.wfile.write(json.dumps({"status": status}).encode() + b"\n")
            return
        try:
            processo = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        except OSError as e:
            self.wfile.write(json.dumps({"erro": str(e)}).encode() + b"\n")
            return
        try:
            primeira = processo.stdout.readline()
            self.wfile.write(primeira if primeira.endswith(b"\n") else primeira + b"\n")
            self.wfile.flush()
            # The server lives as long as the connection: a read that ends means the test let go.
            while self.rfile.read(4096):
                pass
        except OSError:
            pass
        finally:
            parar(processo)


class Servidor(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--porta-arquivo", required=True)
    args = ap.parse_args()
    servidor = Servidor(("127.0.0.1", 0), Pedido)
    temporario = args.porta_arquivo + ".tmp"
    with open(temporario, "w") as f:
        f.write(str(servidor.server_address[1]))
    os.replace(temporario, args.porta_arquivo)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=servidor.shutdown).start())
    servidor.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
