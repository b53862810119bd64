#!/usr/bin/env python3
"""ansible-lint cannot load the Windows modules (PowerShell, with only their documentation in
Python), so nothing else checks what the play passes them before a real office does. This reads
every task of the role and checks each Windows module's arguments against the module's own
documentation (ansible-doc): the option exists (or is an alias), a literal value is one of its
choices, and no required option is missing.

Usage: check_windows_args.py ROLE_TASKS_FOLDER"""
import json
import subprocess
import sys
from pathlib import Path

import yaml

PREFIXOS = ("ansible.windows.", "community.windows.")
erros = []
documentacao = {}


def opcoes(modulo):
    if modulo not in documentacao:
        saida = subprocess.run(["ansible-doc", "-j", modulo], check=True, capture_output=True, text=True).stdout
        documentacao[modulo] = json.loads(saida)[modulo]["doc"].get("options", {})
    return documentacao[modulo]


def tarefas(lista):
    for t in lista or []:
        yield t
        for chave in ("block", "rescue", "always"):
            yield from tarefas(t.get(chave))


def confere(arquivo, tarefa, modulo, argumentos, especificacao):
    nomes = {}
    for nome, o in especificacao.items():
        nomes[nome] = nome
        for alias in o.get("aliases", []) or []:
            nomes[alias] = nome
    onde = f"{arquivo}: \"{tarefa.get('name')}\" ({modulo})"
    for chave, valor in argumentos.items():
        if chave not in nomes:
            erros.append(f"{onde}: opção desconhecida {chave!r}")
            continue
        o = especificacao[nomes[chave]]
        escolhas = o.get("choices")
        literal = not (isinstance(valor, str) and "{{" in valor)
        if escolhas and literal and not isinstance(valor, (list, dict)) and valor not in escolhas:
            erros.append(f"{onde}: {chave}={valor!r} fora de {escolhas}")
        if o.get("type") == "list" and literal and not isinstance(valor, list):
            erros.append(f"{onde}: {chave} quer uma lista")
        if o.get("type") == "bool" and literal and not isinstance(valor, bool):
            erros.append(f"{onde}: {chave} quer true ou false")
        if o.get("type") == "int" and literal and not isinstance(valor, int):
            erros.append(f"{onde}: {chave} quer um número")
        # The items of a list of dicts (a scheduled task's actions) have options of their own.
        subopcoes = o.get("suboptions")
        if subopcoes and isinstance(valor, list):
            for item in valor:
                if isinstance(item, dict):
                    confere(arquivo, tarefa, f"{modulo}.{chave}", item, subopcoes)
    presentes = {nomes[c] for c in argumentos if c in nomes}
    for nome, o in especificacao.items():
        if o.get("required") and nome not in presentes:
            erros.append(f"{onde}: falta a opção obrigatória {nome!r}")


def main():
    pasta = Path(sys.argv[1])
    vistos = 0
    for arquivo in sorted(pasta.rglob("*.yml")):
        for tarefa in tarefas(yaml.safe_load(arquivo.read_text(encoding="utf-8"))):
            for modulo, argumentos in tarefa.items():
                if modulo.startswith(PREFIXOS):
                    confere(arquivo.relative_to(pasta), tarefa, modulo, argumentos or {}, opcoes(modulo))
                    vistos += 1
    if vistos == 0:
        erros.append(f"nenhuma tarefa de módulo do Windows em {pasta}")
    for e in erros:
        print(f"check_windows_args: {e}", file=sys.stderr)
    print(f"check_windows_args: {vistos} tarefas, {len(erros)} problema(s)")
    sys.exit(1 if erros else 0)


if __name__ == "__main__":
    main()
