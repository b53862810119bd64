#!/usr/bin/python3
"""Writes the licences folder of the release package: the licence texts and notices of every
library inside Trevalo.exe, each under its name, taken from the source trees the Windows libraries
were built from (scripts/setup-windows unpacks Debian's source packages) and from the Debian
packages of the MinGW-w64 toolchain, plus an index (LEIA-ME.txt).

Usage: licencas.py --fontes WORK/src --versoes LIBS/VERSIONS --saida DIR

Fails, naming the file, when a text is missing: a package without its licences is not made."""
import argparse
import json
import os
import subprocess
import sys

# Qt's own third-party parts that the static Core, Gui and Widgets of a Windows build hold (Qt's
# qt_attribution.json files beside them). Left out: what this build configures away (libjpeg,
# network, SQL, OpenGL, D-Bus, Vulkan, HarfBuzz, FreeType, the Markdown reader's MD4C) and what
# belongs to other systems (Android, macOS, X11, WebAssembly, forkfd).
QT_TERCEIROS = [
    "src/3rdparty/blake2", "src/3rdparty/double-conversion", "src/3rdparty/easing",
    "src/3rdparty/icc", "src/3rdparty/libpng", "src/3rdparty/md4", "src/3rdparty/md5",
    "src/3rdparty/pcre2", "src/3rdparty/rfc6234", "src/3rdparty/sha1", "src/3rdparty/sha3",
    "src/3rdparty/tinycbor", "src/3rdparty/zlib", "src/corelib/text", "src/corelib/tools",
    "src/gui/painting", "src/gui/text",
]

MINGW_DOCS = "/usr/share/doc"


class Falta(Exception):
    pass


def ler(caminho):
    if not os.path.isfile(caminho):
        raise Falta(f"falta o texto de licença {caminho}")
    with open(caminho, encoding="utf-8", errors="replace") as f:
        return f.read()


def gravar(caminho, texto):
    os.makedirs(os.path.dirname(caminho), exist_ok=True)
    # With a BOM, so that Notepad of Windows 10 1809 reads the accents (it assumes ANSI without one).
    with open(caminho, "w", encoding="utf-8-sig", newline="\r\n") as f:
        f.write(texto)


def copiar(origem, destino):
    gravar(destino, ler(origem))


def versoes(arquivo):
    v = {}
    for linha in ler(arquivo).splitlines():
        partes = linha.split()
        if len(partes) >= 2 and partes[0] != "key":
            v[partes[0]] = partes[1]
    return v


def versao_debian(pacote):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", pacote], capture_output=True, text=True)
    if r.returncode != 0 or not r.stdout:
        raise Falta(f"o pacote {pacote} não está instalado")
    return r.stdout


def arvore(fontes, v, lib):
    if lib not in v:
        raise Falta(f"a biblioteca {lib} não está em VERSIONS")
    caminho = os.path.join(fontes, f"{lib}-{v[lib]}")
    if not os.path.isdir(caminho):
        raise Falta(f"falta a árvore de fontes {caminho} (scripts/setup-windows a desempacota)")
    return caminho


def qt_terceiros(qt):
    """Qt's third-party parts, one entry each with its licence text (as Qt's own documentation lists them)."""
    partes = []
    for pasta in QT_TERCEIROS:
        base = os.path.join(qt, pasta)
        with open(os.path.join(base, "qt_attribution.json"), encoding="utf-8") as f:
            entradas = json.loads(f.read(), strict=False)
        if isinstance(entradas, dict):
            entradas = [entradas]
        for e in entradas:
            if "macOS" in e.get("QtUsage", ""):
                continue
            bloco = [f"{e['Name']}" + (f" {e['Version']}" if e.get("Version") else ""),
                     "=" * 72,
                     f"Uso no Qt: {' '.join(e.get('QtUsage', '').split())}",
                     f"Licença: {e.get('License', '')} ({e.get('LicenseId', '')})"]
            if e.get("Copyright"):
                bloco.append("Copyright:\n" + e["Copyright"].strip())
            arquivos = e.get("LicenseFiles") or ([e["LicenseFile"]] if e.get("LicenseFile") else [])
            for nome in arquivos:
                bloco.append("\n" + ler(os.path.normpath(os.path.join(base, nome))).strip())
            partes.append("\n".join(bloco))
    return ("Partes de terceiros dentro do Qt que o Trevalo.exe contém\n\n" + "\n\n\n".join(partes) + "\n")


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--fontes", required=True)
    a.add_argument("--versoes", required=True)
    a.add_argument("--saida", required=True)
    args = a.parse_args()
    v = versoes(args.versoes)
    s = args.saida
    indice = []

    def item(pasta, nome, versao, licenca, arquivos):
        indice.append(f"- {nome} {versao}: {licenca}\n  " + "\n  ".join(f"{pasta}\\{a}" for a in arquivos))

    qt = arvore(args.fontes, v, "qtbase")
    copiar(os.path.join(qt, "LICENSES", "LGPL-3.0-only.txt"), f"{s}/Qt/LGPL-3.0.txt")
    copiar(os.path.join(qt, "LICENSES", "GPL-3.0-only.txt"), f"{s}/Qt/GPL-3.0.txt")
    copiar(os.path.join(qt, "debian", "copyright"), f"{s}/Qt/copyright.txt")
    gravar(f"{s}/Qt/terceiros.txt", qt_terceiros(qt))
    item("Qt", "Qt (qtbase: Core, Gui, Widgets, o plugin windows e o estilo windowsvista)", v["qtbase"],
         "GNU LGPL versão 3 (veja religar\\LEIA-ME.txt)",
         ["LGPL-3.0.txt", "GPL-3.0.txt", "copyright.txt", "terceiros.txt"])

    curl = arvore(args.fontes, v, "curl")
    copiar(os.path.join(curl, "COPYING"), f"{s}/curl/COPYING.txt")
    copiar(os.path.join(curl, "debian", "copyright"), f"{s}/curl/copyright.txt")
    item("curl", "curl (libcurl)", v["curl"], "licença curl (do tipo MIT)", ["COPYING.txt", "copyright.txt"])

    la = arvore(args.fontes, v, "libarchive")
    copiar(os.path.join(la, "COPYING"), f"{s}/libarchive/COPYING.txt")
    copiar(os.path.join(la, "debian", "copyright"), f"{s}/libarchive/copyright.txt")
    item("libarchive", "libarchive", v["libarchive"], "BSD de 2 cláusulas (e outras, no copyright.txt)",
         ["COPYING.txt", "copyright.txt"])

    gumbo = arvore(args.fontes, v, "gumbo")
    copiar(os.path.join(gumbo, "doc", "COPYING"), f"{s}/gumbo/COPYING.txt")
    item("gumbo", "gumbo (analisador de HTML5)", v["gumbo"], "Apache 2.0", ["COPYING.txt"])

    xz = arvore(args.fontes, v, "xz")
    copiar(os.path.join(xz, "COPYING"), f"{s}/xz/COPYING.txt")
    copiar(os.path.join(xz, "debian", "copyright"), f"{s}/xz/copyright.txt")
    item("xz", "xz (liblzma)", v["xz"], "domínio público (liblzma)", ["COPYING.txt", "copyright.txt"])

    copiar(os.path.join(MINGW_DOCS, "libz-mingw-w64-dev", "copyright"), f"{s}/zlib/copyright.txt")
    item("zlib", "zlib", v.get("zlib", ""), "licença zlib", ["copyright.txt"])

    poco = arvore(args.fontes, v, "poco")
    copiar(os.path.join(poco, "LICENSE"), f"{s}/POCO/LICENSE.txt")
    copiar(os.path.join(poco, "debian", "copyright"), f"{s}/POCO/copyright.txt")
    item("POCO", "POCO C++ Libraries (Foundation, Net)", v["poco"], "Boost Software License 1.0",
         ["LICENSE.txt", "copyright.txt"])

    copiar(os.path.join(MINGW_DOCS, "mingw-w64-x86-64-dev", "copyright"), f"{s}/MinGW-w64/copyright.txt")
    item("MinGW-w64", "runtime do MinGW-w64 (mingw-w64-crt) e winpthreads", versao_debian("mingw-w64-x86-64-dev"),
         "ZPL 2.1, domínio público e outras (winpthreads: MIT e BSD de 3 cláusulas), no copyright.txt",
         ["copyright.txt"])

    copiar(os.path.join(MINGW_DOCS, "gcc-mingw-w64-base", "copyright"), f"{s}/GCC/copyright.txt")
    item("GCC", "runtime do GCC (libgcc, libstdc++)", versao_debian("g++-mingw-w64-x86-64-posix"),
         "GPL versão 3 com a GCC Runtime Library Exception, no copyright.txt", ["copyright.txt"])

    gravar(f"{s}/LEIA-ME.txt",
           "Licenças do que está dentro do Trevalo.exe\n"
           "==========================================\n\n"
           "O Trevalo.exe é um programa só, ligado estaticamente a estas bibliotecas. Cada uma tem\n"
           "aqui os seus textos de licença e avisos, numa pasta com o seu nome:\n\n"
           + "\n".join(indice) + "\n\n"
           "O Qt é usado sob a GNU LGPL versão 3. Como ele está ligado estaticamente, o pacote traz,\n"
           "na pasta religar, o código-objeto do Trevalo e o comando de ligação, para que você possa\n"
           "ligá-lo a uma versão modificada do Qt; o código-fonte do Qt usado acompanha cada versão do\n"
           "Trevalo (veja religar\\LEIA-ME.txt).\n\n"
           "O GoogleTest e os substitutos usados nos testes não estão no Trevalo.exe nem neste pacote.\n")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Falta as e:
        print(f"licencas: {e}", file=sys.stderr)
        sys.exit(1)
