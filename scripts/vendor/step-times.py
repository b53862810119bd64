#!/usr/bin/python3
"""The time each step took, in seconds of real time, from a run log's timestamps."""
import datetime, sys
entradas = []
for linha in open(sys.argv[1], encoding="utf-8", newline=""):
    linha = linha.rstrip("\r\n")
    if len(linha) > 19 and linha[4] == "-" and linha[10] == "T":
        carimbo, _, msg = linha.partition(" ")
        entradas.append((datetime.datetime.fromisoformat(carimbo), msg))
inicios = [(t, m[len("INICIO_ETAPA: "):]) for t, m in entradas if m.startswith("INICIO_ETAPA: ")]
for i, (t, nome) in enumerate(inicios):
    fim = inicios[i + 1][0] if i + 1 < len(inicios) else entradas[-1][0]
    print("  %7.2f  %s" % ((fim - t).total_seconds(), nome))
