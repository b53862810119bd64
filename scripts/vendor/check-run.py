#!/usr/bin/python3
"""Whether a whole run of Trevalo succeeded, from what it left beside the program: exit code 0,
the result "Concluído com sucesso. Consulte o log para detalhes.", every step of the profile
started (ten for the server, two for the workstation), no failure message in the run log, the
screenshot of the window, and the product password of the run (TREVALO_PRODUCT_PASS) nowhere in
the log. Prints what is wrong and exits 1. Used by scripts/rehearsal and scripts/windows-run.
Usage: check-run.py RUN_LOG EXIT_CODE servidor|estacao"""
import os
import sys

log, rc, perfil = sys.argv[1], int(sys.argv[2]), sys.argv[3]
pasta = os.path.dirname(log)
texto = open(log, encoding="utf-8", errors="replace").read() if os.path.isfile(log) else ""
problemas = []
if rc != 0:
    problemas.append("código de saída %d" % rc)
esperadas = 10 if perfil == "servidor" else 2
etapas = texto.count("INICIO_ETAPA: ")
if etapas != esperadas:
    problemas.append("%d de %d etapas" % (etapas, esperadas))
for linha in texto.splitlines():
    if any(f in linha for f in ("Não foi possível", "Ocorreu um erro", "Erro ao ")):
        problemas.append("falha no log: " + linha.strip())
resultado = os.path.join(pasta, "Trevalo-resultado.txt")
lido = open(resultado, encoding="utf-8").read() if os.path.isfile(resultado) else ""
if "Concluído com sucesso. Consulte o log para detalhes." not in lido:
    problemas.append("resultado: " + (lido.strip() or "nenhum"))
if not os.path.isfile(os.path.join(pasta, "Trevalo-execucao.png")):
    problemas.append("sem captura de tela")
senha = os.environ.get("TREVALO_PRODUCT_PASS", "")
if senha and senha in texto:
    problemas.append("a senha do produto está no log")
for p in problemas:
    print("verificação: " + p, file=sys.stderr)
sys.exit(1 if problemas else 0)
