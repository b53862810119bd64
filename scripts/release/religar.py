#!/usr/bin/python3
"""Writes the relink kit of the release package: what the GNU LGPL version 3 asks of a program
that links Qt statically (section 4 d 0), so that whoever receives Trevalo.exe can link it again
against a Qt of their own. The kit holds Trevalo's own object code (its static libraries, the
entry's object, the resources), the other libraries' static ones (none of them is Qt; their
licences allow it), the delay-import libraries, and religar.sh, the very link command that made
the shipped Trevalo.exe, with Qt's files named under $QT (a static Qt 6.4 for MinGW-w64 built as
scripts/setup-windows builds it).

Usage: religar.py --build BUILD-MINGW --qt LIBS --saida DIR
The link command comes from the build tree itself (ninja -t commands), so that the kit follows
every change of the build."""
import argparse
import os
import shlex
import shutil
import subprocess
import sys

ALVO = "src/app/Trevalo.exe"


def comando_de_ligacao(build):
    saida = subprocess.run(["ninja", "-C", build, "-t", "commands", ALVO], check=True,
                           capture_output=True, text=True).stdout.strip().splitlines()[-1]
    partes = shlex.split(saida)
    # CMake's ninja rule wraps the link in ": && ... && :".
    while partes and partes[0] in (":", "&&"):
        partes.pop(0)
    if "&&" in partes:
        partes = partes[:partes.index("&&")]
    return partes


def e_do_qt(relativo):
    nome = os.path.basename(relativo)
    return ("Qt6" in relativo or relativo.startswith("plugins/") or "objects-Release" in relativo
            or nome.startswith("libqwindows"))


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--build", required=True)
    a.add_argument("--qt", required=True)
    a.add_argument("--saida", required=True)
    args = a.parse_args()
    build = os.path.realpath(args.build)
    qt = os.path.realpath(args.qt)
    kit = args.saida
    os.makedirs(kit, exist_ok=True)

    partes = comando_de_ligacao(build)
    novo = []
    copiados = set()
    i = 0

    def copiar_para_kit(origem, destino_relativo):
        destino = os.path.join(kit, destino_relativo)
        if destino_relativo not in copiados:
            os.makedirs(os.path.dirname(destino), exist_ok=True)
            shutil.copy2(origem, destino)
            copiados.add(destino_relativo)
        return '"$KIT/' + destino_relativo + '"'

    while i < len(partes):
        p = partes[i]
        i += 1
        if p == "-o":
            novo += ["-o", '"$SAIDA"']
            i += 1
            continue
        # The import library and the link map are the build's own, not the kit's.
        if p.startswith(("-Wl,--out-implib,", "-Wl,--major-image-version", "-Wl,-Map")):
            continue
        if p.startswith("-L"):
            pasta = os.path.realpath(os.path.join(build, p[2:]))
            if not pasta.startswith(build + "/"):
                raise SystemExit(f"religar: uma pasta de bibliotecas fora da árvore: {p}")
            rel = "objetos/" + os.path.relpath(pasta, build)
            for nome in sorted(os.listdir(pasta)):
                copiar_para_kit(os.path.join(pasta, nome), f"{rel}/{nome}")
            novo.append('-L"$KIT/' + rel + '"')
            continue
        if p.startswith("-") or novo == [] and "g++" in p:
            novo.append(shlex.quote(p) if not p.startswith("-") else p)
            continue
        caminho = os.path.realpath(os.path.join(build, p))
        if caminho.startswith(qt + "/"):
            rel = os.path.relpath(caminho, qt)
            if e_do_qt(rel):
                novo.append('"$QT/' + rel + '"')
            else:
                novo.append(copiar_para_kit(caminho, "bibliotecas/" + os.path.basename(rel)))
        elif caminho.startswith(build + "/"):
            novo.append(copiar_para_kit(caminho, "objetos/" + os.path.relpath(caminho, build)))
        elif caminho.startswith("/usr/x86_64-w64-mingw32/lib/"):
            novo.append(copiar_para_kit(caminho, "bibliotecas/" + os.path.basename(caminho)))
        else:
            raise SystemExit(f"religar: uma entrada da ligação que o kit não sabe levar: {p}")

    compilador = os.path.basename(novo[0])
    linhas = " \\\n  ".join(novo[1:])
    roteiro = f"""#!/bin/sh
# Liga o Trevalo.exe de novo, contra o Qt da pasta $QT (um Qt 6.4 estático para MinGW-w64).
# Uso: QT=/caminho/do/qt sh religar.sh [saida.exe]
# É o mesmo comando que fez o Trevalo.exe deste pacote; veja LEIA-ME.txt.
set -eu
KIT=$(cd "$(dirname "$0")" && pwd)
: "${{QT:?defina QT com a pasta do Qt (com lib/ e plugins/)}}"
SAIDA=${{1:-Trevalo.exe}}
exec "${{CXX:-{compilador}}}" \\
  {linhas}
"""
    with open(os.path.join(kit, "religar.sh"), "w", newline="\n") as f:
        f.write(roteiro)
    os.chmod(os.path.join(kit, "religar.sh"), 0o755)
    return 0


if __name__ == "__main__":
    sys.exit(main())
