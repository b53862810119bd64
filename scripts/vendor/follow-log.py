#!/usr/bin/python3
"""While a run of Trevalo goes on, each step as it starts and ends, and the status line (at most
one a second, and the last before each step's end), read from the run log as it grows; ends
when the process PID has ended and the log has nothing more. Used by scripts/rehearsal and
scripts/windows-run.
Usage: follow-log.py RUN_LOG PID"""
import os, sys, time
arquivo, pid = sys.argv[1], int(sys.argv[2])
def vivo():
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False
etapa, inicio_etapa, status, status_mostrado, ultimo = None, 0.0, None, None, 0.0
def mostrar_status(forcar=False):
    global status_mostrado, ultimo
    if status and status != status_mostrado and (forcar or time.monotonic() - ultimo >= 1):
        print("      %s" % status, flush=True)
        status_mostrado, ultimo = status, time.monotonic()
def fim_da_etapa():
    if etapa:
        mostrar_status(True)
        print("  fim     %s (%.1f s)" % (etapa, time.monotonic() - inicio_etapa), flush=True)
resto, f = "", None
while True:
    terminou = not vivo()
    if f is None and os.path.exists(arquivo):
        f = open(arquivo, encoding="utf-8", errors="replace", newline="")
    pedaco = f.read() if f else ""
    resto += pedaco
    *linhas, resto = resto.split("\n")
    for linha in linhas:
        linha = linha.rstrip("\r")
        if not (len(linha) > 19 and linha[4] == "-" and linha[10] == "T"):
            continue
        msg = linha.partition(" ")[2]
        if msg.startswith("INICIO_ETAPA: "):
            fim_da_etapa()
            etapa, inicio_etapa, status, status_mostrado = msg[len("INICIO_ETAPA: "):], time.monotonic(), None, None
            print("  início  %s" % etapa, flush=True)
        elif msg.startswith("STATUS: "):
            status = msg[len("STATUS: "):]
            mostrar_status()
    if terminou and not pedaco:
        break
    if not pedaco:
        time.sleep(0.1)
fim_da_etapa()
