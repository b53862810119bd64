#!/usr/bin/python3
"""Checks a Trevalo-resultado.json against its schema (docs/trevalo-resultado.schema.json) and,
when given, against what the caller knows: the process's exit code, the result, the outcome of
each step.

Usage: check-result.py FILE [--codigo N] [--resultado R] [--desfechos d1,d2,...] [--reinicio true|false]
Exits 0 when it holds, 1 naming each difference.
"""
import argparse
import json
import os
import sys

import jsonschema

ESQUEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                       "trevalo-resultado.schema.json")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("arquivo")
    p.add_argument("--codigo", type=int)
    p.add_argument("--resultado")
    p.add_argument("--desfechos", help="each step's outcome, in order, separated by commas")
    p.add_argument("--reinicio", choices=["true", "false"])
    a = p.parse_args()
    with open(ESQUEMA, encoding="utf-8") as f:
        esquema = json.load(f)
    with open(a.arquivo, encoding="utf-8") as f:
        dados = json.load(f)
    problemas = [f"esquema: {e.message} em {'/'.join(str(x) for x in e.absolute_path)}"
                 for e in jsonschema.Draft202012Validator(esquema).iter_errors(dados)]
    # A Linux or Wine process hands its caller only the low byte of its code (3010 ends as 194).
    codigo = dados.get("codigo_saida")
    if a.codigo is not None and codigo != a.codigo and not (
            a.codigo < 256 <= (codigo if isinstance(codigo, int) else 0) and codigo % 256 == a.codigo):
        problemas.append(f"codigo_saida {dados.get('codigo_saida')}, o processo saiu com {a.codigo}")
    if a.resultado is not None and dados.get("resultado") != a.resultado:
        problemas.append(f"resultado {dados.get('resultado')!r}, esperado {a.resultado!r}")
    if a.desfechos is not None:
        vistos = [e.get("desfecho") for e in dados.get("etapas", [])]
        esperados = a.desfechos.split(",") if a.desfechos else []
        if vistos != esperados:
            problemas.append(f"desfechos {vistos}, esperados {esperados}")
    if a.reinicio is not None and dados.get("reinicio_necessario") != (a.reinicio == "true"):
        problemas.append(f"reinicio_necessario {dados.get('reinicio_necessario')}, esperado {a.reinicio}")
    for x in problemas:
        print("check-result: " + x)
    return 1 if problemas else 0


if __name__ == "__main__":
    sys.exit(main())
