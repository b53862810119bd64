#!/usr/bin/python3
"""What a run of Trevalo left, as scripts/rehearsal and scripts/windows-run print it: where the run
log and the screenshot are, the result line, the exit code and real time, and the time each step
took (seconds of real time, from the run log's timestamps).
Usage: run-summary.py PROGRAM_FOLDER EXIT_CODE MILLISECONDS"""
import datetime
import os
import sys

pasta, rc, ms = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
log = os.path.join(pasta, "Trevalo.LOG")
print()
print("Log da execução:  %s" % log)
if os.path.isfile(os.path.join(pasta, "Trevalo-execucao.png")):
    print("Captura de tela:  %s" % os.path.join(pasta, "Trevalo-execucao.png"))
resultado = os.path.join(pasta, "Trevalo-resultado.txt")
if os.path.isfile(resultado):
    print("Resultado:        %s" % open(resultado, encoding="utf-8").read().rstrip("\n"))
print("Código de saída:  %d    tempo real: %d.%03d s" % (rc, ms // 1000, ms % 1000))
if not os.path.isfile(log):
    sys.exit(0)
print()
print("Tempo de cada etapa (segundos de relógio real, pelo log):")
entradas = []
for linha in open(log, encoding="utf-8", newline=""):
    linha = linha.rstrip("\r\n")
    if len(linha) > 19 and linha[4] == "-" and linha[10] == "T":
        carimbo, _, msg = linha.partition(" ")
        entradas.append((datetime.datetime.fromisoformat(carimbo), msg))
inicios = [(t, m[len("INICIO_ETAPA: "):]) for t, m in entradas if m.startswith("INICIO_ETAPA: ")]
for i, (t, nome) in enumerate(inicios):
    fim = inicios[i + 1][0] if i + 1 < len(inicios) else entradas[-1][0]
    print("  %7.2f  %s" % ((fim - t).total_seconds(), nome))
