#!/usr/bin/python3
"""Makes the local vendor's sample data for a rehearsal: the HTTPS release listings with an
installer in each release folder and the updates of each release, and the FTP client folder with
a database archive that unpacks to contabil.db. Everything is generated, small and deterministic.

Usage: make-sample-data.py DESTINO CODIGO_CLIENTE
  DESTINO/https/instalacao/contabil/{7.4,8.1}/Instala.exe
  DESTINO/https/atualizacao/contabil/{7.4,8.1}/atualizacoes/Atualizacao_*.exe
  DESTINO/ftp/clientes/temporario/CODIGO_CLIENTE/CODIGO_CLIENTE.zip
"""
import os
import random
import sys
import zipfile


def conteudo(nome, tamanho):
    # Stands for a Windows program: an "MZ" header, then bytes that do not compress much.
    gerador = random.Random(nome)
    return b"MZ" + nome.encode() + b"\0" + gerador.randbytes(tamanho)


def escrever(caminho, dados):
    os.makedirs(os.path.dirname(caminho), exist_ok=True)
    with open(caminho, "wb") as f:
        f.write(dados)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    destino, codigo = sys.argv[1], sys.argv[2]
    https = os.path.join(destino, "https")
    for versao, atualizacoes in (("7.4", ["Atualizacao_7.4.08.exe", "Atualizacao_7.4.09.exe"]),
                                 ("8.1", ["Atualizacao_8.1.01.exe", "Atualizacao_8.1.02.exe"])):
        escrever(os.path.join(https, "instalacao", "contabil", versao, "Instala.exe"),
                 conteudo("Instala " + versao, 6 << 20))
        for nome in atualizacoes:
            escrever(os.path.join(https, "atualizacao", "contabil", versao, "atualizacoes", nome),
                     conteudo(nome, 2 << 20))
    escrever(os.path.join(https, "instalacao", "contabil", "Leiame.txt"),
             "Versões do sistema contábil.\n".encode())

    pasta = os.path.join(destino, "ftp", "clientes", "temporario", codigo)
    os.makedirs(pasta, exist_ok=True)
    gerador = random.Random(codigo)
    banco = b"SQL Anywhere database (amostra do cliente " + codigo.encode() + b")\0"
    banco += bytes(gerador.choice(b"ABCDEFGH \n") for _ in range(3 << 20))
    with zipfile.ZipFile(os.path.join(pasta, codigo + ".zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("contabil.db", banco)
        z.writestr("contabil.log", b"log de transacoes\n" * 100)


if __name__ == "__main__":
    main()
