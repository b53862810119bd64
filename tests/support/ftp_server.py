#!/usr/bin/python3
"""FTP server on loopback for the tests and for rehearsals (a local vendor FTP server).

pyftpdlib serving a folder, read-only, to one account; folder names keep their letter case, as
on the vendor's server. The JSON file given by --config (optional, read again at every command)
scripts the odd replies that a real server may give:

    {"respostas": {"NLST": "550 NLST not allowed.",     # answer this line instead of the command
                   "SIZE": "500 SIZE not understood.",
                   "QUIT": "421 Service closing."},
     "cwd_relativo_recusado": true,                     # CWD to a relative path gets a 550
     "retr_fechar_apos": 100000,                        # RETR: send this many bytes, then drop
                                                        # the data and control connections
     "retr_parar_apos": 100000, "parar_segundos": 30,   # RETR: send, then go silent
     "retr_terminar_apos": 100000,                      # RETR: send this many bytes, then end
                                                        # the transfer as if whole (226)
     "rest_ignorado": true,                             # REST answered 350, then the whole
                                                        # file sent all the same
     "pasv_endereco": "127.0.0.2",                      # the address the PASV reply names
     "resposta_longa": {"PWD": 200000},                 # this many bytes of continuation lines
                                                        # before the command's own reply
     "resposta_de_tamanho": {"PWD": 65536},             # the whole reply, its lines joined by
                                                        # "\n" as a client holds it, this long
     "listagem_de_tamanho": 16777216,                   # NLST: the folder's names, then filler
                                                        # lines, this many bytes in all
     "linha_de_tamanho": 8191,                          # NLST: the names, then one filler line of
                                                        # this many bytes before its CR LF
     "sem_resposta": ["CWD"],                           # these commands get no reply at all
     "marcar_fim_de_sessao": true}                      # the registro gets "-- fim da sessao"
                                                        # when a client's connection ends

Prints "PORTA <n>" on its first line once it listens; every command received is appended to
--registro when given (PASS arguments masked). Ends on SIGTERM.
"""
import argparse
import json
import logging
import os
import signal
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def ler_config(caminho):
    if not caminho:
        return {}
    try:
        with open(caminho, encoding="utf-8") as f:
            texto = f.read()
    except FileNotFoundError:
        return {}
    return json.loads(texto) if texto.strip() else {}


def resposta_de_tamanho(cmd, tamanho):
    """A reply of continuation lines and its last line whose lines, joined by "\n" without their
    CR LF (as a client holds a reply), make exactly `tamanho` characters."""
    codigo = {"PWD": "257"}.get(cmd, "200")
    ultima = codigo + ' "/" is the current directory.'
    linhas, resto = [], tamanho - len(ultima)
    while resto > 0:
        n = min(1000, resto - 1)  # the line and the "\n" that joins it
        if resto - (n + 1) in range(1, 6):  # leave room for one more whole line
            n -= 10
        linhas.append(codigo + "-" + "x" * (n - 4))
        resto -= n + 1
    assert resto == 0 and sum(len(l) + 1 for l in linhas) + len(ultima) == tamanho
    return "".join(l + "\r\n" for l in linhas + [ultima])


def enchimento(tamanho):
    """Lines of a listing that name no database file, `tamanho` bytes with their CR LF."""
    partes = []
    while tamanho > 0:
        n = min(1000, tamanho)
        if tamanho - n in range(1, 3):  # a line needs at least its CR LF and one character
            n -= 3
        partes.append(b"x" * (n - 2) + b"\r\n")
        tamanho -= n
    return b"".join(partes)


class Manipulador(FTPHandler):
    # A wrong password is answered at once: the tests have no one to slow down.
    auth_failed_timeout = 0.05
    config_path = ""
    registro = ""

    def pre_process_command(self, line, cmd, arg):
        if self.registro:
            with open(self.registro, "a", encoding="utf-8") as f:
                f.write(("PASS ***" if cmd == "PASS" else line) + "\n")
        cfg = ler_config(self.config_path)
        if cmd in cfg.get("sem_resposta", []):
            return
        resposta = cfg.get("respostas", {}).get(cmd)
        if resposta:
            self.respond(resposta)
            if cmd == "QUIT":
                self.close_when_done()
            return
        if cmd == "CWD" and cfg.get("cwd_relativo_recusado") and not arg.startswith("/"):
            self.respond("550 Relative paths are not accepted here.")
            return
        if cmd == "PASV":
            self.masquerade_address = cfg.get("pasv_endereco")
        tamanho = cfg.get("resposta_de_tamanho", {}).get(cmd)
        if tamanho:
            self.push(resposta_de_tamanho(cmd, tamanho))
            return
        longa = cfg.get("resposta_longa", {}).get(cmd)
        if longa:
            linha = "%s-%s\r\n" % ({"PWD": "257"}.get(cmd, "200"), "x" * 70)
            self.push(linha * (longa // len(linha) + 1))
        super().pre_process_command(line, cmd, arg)

    def on_disconnect(self):
        if self.registro and ler_config(self.config_path).get("marcar_fim_de_sessao"):
            with open(self.registro, "a", encoding="utf-8") as f:
                f.write("-- fim da sessao\n")

    def ftp_NLST(self, path):
        cfg = ler_config(self.config_path)
        total, linha = cfg.get("listagem_de_tamanho"), cfg.get("linha_de_tamanho")
        if total is None and linha is None:
            return super().ftp_NLST(path)
        dados = "".join(n + "\r\n" for n in sorted(os.listdir(path))).encode("utf-8")
        if linha is not None:
            dados += b"y" * linha + b"\r\n"
        if total is not None:
            dados += enchimento(total - len(dados))
        self.push_dtp_data(dados, cmd="NLST")
        return path

    def ftp_RETR(self, file):
        cfg = ler_config(self.config_path)
        if cfg.get("rest_ignorado"):
            self._restart_position = 0
        fechar = cfg.get("retr_fechar_apos")
        parar = cfg.get("retr_parar_apos")
        terminar = cfg.get("retr_terminar_apos")
        if fechar is None and parar is None and terminar is None:
            return super().ftp_RETR(file)
        try:
            arquivo = open(file, "rb")
        except OSError as err:
            self.respond("550 %s." % err.strerror)
            return None
        arquivo.seek(self._restart_position)
        self._restart_position = 0
        manipulador = self
        limite = next(n for n in (fechar, parar, terminar) if n is not None)
        segundos = float(cfg.get("parar_segundos", 30))

        class Produtor:
            enviado = 0

            def more(self):
                if self.enviado >= limite:
                    if fechar is not None:
                        manipulador.close()
                    elif parar is not None:
                        time.sleep(segundos)
                    return b""
                bloco = arquivo.read(min(65536, limite - self.enviado))
                self.enviado += len(bloco)
                return bloco

        self.use_sendfile = False
        self.push_dtp_data(Produtor(), isproducer=True, file=arquivo, cmd="RETR")
        return file


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--raiz", required=True, help="folder to serve (the account's home)")
    p.add_argument("--usuario", required=True)
    p.add_argument("--senha", required=True)
    p.add_argument("--endereco", default="127.0.0.1")
    p.add_argument("--porta", type=int, default=0, help="0: chosen by the system")
    p.add_argument("--config", default="", help="JSON file with odd replies")
    p.add_argument("--registro", default="", help="file that gets every command received")
    a = p.parse_args()

    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    logging.basicConfig(level=logging.CRITICAL)
    autorizador = DummyAuthorizer()
    autorizador.add_user(a.usuario, a.senha, os.path.abspath(a.raiz), perm="elr")
    Manipulador.authorizer = autorizador
    Manipulador.config_path = a.config
    Manipulador.registro = a.registro
    Manipulador.banner = "Servidor FTP de teste pronto."
    servidor = FTPServer((a.endereco, a.porta), Manipulador)
    print("PORTA %d" % servidor.address[1], flush=True)
    servidor.serve_forever(handle_exit=False)


if __name__ == "__main__":
    sys.exit(main())
