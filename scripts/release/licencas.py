#!/usr/bin/python3
"""Writes the licences folder of the release package: the licence texts and notices of every
library inside Trevalo.exe, each under its name, taken from the source trees the Windows libraries
were built from (scripts/setup-windows unpacks Debian's source packages) and from the Debian
packages of the MinGW-w64 toolchain, plus an index (LEIA-ME.txt).

Which libraries are inside comes from the link itself: its map (-Wl,-Map, src/app/CMakeLists.txt)
names every archive member and object it took. Each input is assigned to a library below
(BIBLIOTECAS); an input no library claims fails the package, so that a library added to the link
without its licence never ships. Within a library, the members that hold a third party's code
under its own notice (BUNDLED) bring that notice, taken from the source file itself, or must be
named in the library's texts.

Usage: licencas.py --mapa Trevalo.map --build BUILD-MINGW --fontes WORK/src --versoes LIBS/VERSIONS
                   --saida DIR

Fails, naming the file or the input, when a text is missing: a package without its licences is
not made."""
import argparse
import json
import os
import re
import subprocess
import sys

# Qt's own third-party parts that the static Core, Gui and Widgets of a Windows build hold (Qt's
# qt_attribution.json files beside them; WebGradients' is in util/gradientgen, from which
# qbrush.cpp's webgradients.cpp is generated). Left out: what this build configures away (libjpeg,
# network, SQL, OpenGL, D-Bus, Vulkan, HarfBuzz, FreeType, the Markdown reader's MD4C) and what
# belongs to other systems (Android, macOS, X11, WebAssembly, forkfd).
QT_TERCEIROS = [
    "src/3rdparty/blake2", "src/3rdparty/double-conversion", "src/3rdparty/easing",
    "src/3rdparty/icc", "src/3rdparty/libpng", "src/3rdparty/md4", "src/3rdparty/md5",
    "src/3rdparty/pcre2", "src/3rdparty/rfc6234", "src/3rdparty/sha1", "src/3rdparty/sha3",
    "src/3rdparty/tinycbor", "src/3rdparty/zlib", "src/corelib/text", "src/corelib/tools",
    "src/gui/painting", "src/gui/text", "util/gradientgen",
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


# The link's inputs, by path (normalized, relative ones taken from the build folder), and the
# library each belongs to. "Trevalo" is the program itself.
def bibliotecas(build, qt):
    b = re.escape(build.rstrip("/"))
    q = re.escape(qt.rstrip("/"))
    mingw = r"/usr/x86_64-w64-mingw32/lib/"
    gcc = r"/usr/lib/gcc/x86_64-w64-mingw32/[^/]+/"
    return [
        (rf"^{b}/delayimp/lib\w+\.a$", "MinGW-w64"),  # delay-import libraries made from MinGW's
        (rf"^{b}/src/.*\.(a|obj)$", "Trevalo"),
        (rf"^{q}/lib/libQt6\w+\.a$", "Qt"),
        (rf"^{q}/lib/objects-Release/.*\.obj$", "Qt"),
        (rf"^{q}/plugins/.*\.(a|obj)$", "Qt"),
        (rf"^{q}/lib/libcurl\.a$", "curl"),
        (rf"^{q}/lib/libarchive\.a$", "libarchive"),
        (rf"^{q}/lib/libgumbo\.a$", "gumbo"),
        (rf"^{q}/lib/liblzma\.a$", "xz"),
        (rf"^{q}/lib/libPoco(Foundation|Net)\.a$", "POCO"),
        (rf"^{mingw}libz\.a$", "zlib"),
        (rf"^{mingw}[\w+-]+\.(a|o)$", "MinGW-w64"),
        (rf"^{gcc}(libgcc|libgcc_eh|libstdc\+\+|libssp|libssp_nonshared|libatomic|libquadmath)\.a$", "GCC"),
        (rf"^{gcc}crt(begin|end)\.o$", "GCC"),
    ]


# Third parties' code inside a library, by the archive members that hold it: (library, archive
# name, member pattern, the part, and either ("arquivo", folder file, source file, first line,
# last line) — the notice copied from the source file — or ("citado", file, text) — that file of
# the library's texts must name it).
BUNDLED = [
    ("gumbo", "libgumbo.a", r"^utf8\.o$", "o decodificador UTF-8 de Bjoern Hoehrmann (MIT), em utf8.c",
     ("arquivo", "utf8-Hoehrmann.txt", "src/utf8.c", "Copyright (c) 2008-2009 Bjoern Hoehrmann",
      "substantial portions of the Software.")),
    ("POCO", "libPocoFoundation.a", r"^pcre_\w+\.c\.obj$", "PCRE (University of Cambridge, BSD)",
     ("arquivo", "PCRE.txt", "Foundation/src/pcre_compile.c", "PCRE is a library of functions", "POSSIBILITY OF SUCH DAMAGE.")),
    ("POCO", "libPocoFoundation.a", r"^(adler32|compress|crc32|deflate|infback|inffast|inflate|inftrees|trees|zutil)\.c\.obj$",
     "zlib (Jean-loup Gailly, Mark Adler)",
     ("arquivo", "zlib.txt", "Foundation/src/zlib.h", "Copyright (C) 1995-", "madler@alumni.caltech.edu")),
    ("POCO", "libPocoFoundation.a", r"^NumericString\.cpp\.obj$", "double-conversion (V8 project authors, BSD), em NumericString.cpp",
     ("arquivo", "double-conversion.txt", "Foundation/src/bignum.cc", "Copyright 2010 the V8 project authors",
      "SUCH DAMAGE.")),
    ("libarchive", "libarchive.a", r"^xxhash\.o$", "xxHash (Yann Collet, BSD de 2 cláusulas)",
     ("arquivo", "xxhash.txt", "libarchive/xxhash.c", "xxHash - Fast Hash algorithm", "POSSIBILITY OF SUCH DAMAGE.")),
    ("libarchive", "libarchive.a", r"^archive_read_support_filter_compress\.o$", "o leitor de compress (Regents of the University of California, BSD)",
     ("arquivo", "compress-UC.txt", "libarchive/archive_read_support_filter_compress.c", "Copyright (c) 1985, 1986, 1992, 1993",
      "SUCH DAMAGE.")),
    ("libarchive", "libarchive.a", r"^archive_blake2sp?_ref\.o$", "BLAKE2 (CC0, OpenSSL ou Apache 2.0)", ("citado", "copyright.txt", "archive_blake2s_ref.c")),
    ("Qt", "libQt6Gui.a", r"^qbrush\.cpp\.obj$", "WebGradients (MIT), em qbrush.cpp", ("citado", "terceiros.txt", "WebGradients")),
    ("Qt", "libQt6BundledPcre2.a", r".", "PCRE2", ("citado", "terceiros.txt", "PCRE2")),
    ("Qt", "libQt6BundledLibpng.a", r".", "libpng", ("citado", "terceiros.txt", "LibPNG")),
    ("Qt", "libQt6BundledZLIB.a", r".", "zlib", ("citado", "terceiros.txt", "zlib")),
    ("MinGW-w64", "libwinpthread.a", r".", "winpthreads", ("citado", "copyright.txt", "mingw-w64-libraries/winpthreads")),
    ("MinGW-w64", "libpthread.a", r".", "winpthreads", ("citado", "copyright.txt", "mingw-w64-libraries/winpthreads")),
    ("MinGW-w64", "libmingwex.a", r"^lib64_libmingwex_a-(g_?dfmt|g_?ffmt|g_?xfmt|gdtoa|gethex|gmisc|hd_init|hexnan|misc|qnan|smisc|strtod\w*|strtof|strtopx|sum|ulp)\.o$",
     "gdtoa (David M. Gay)", ("citado", "copyright.txt", "mingw-w64-crt/gdtoa")),
    ("GCC", "libstdc++.a", r".", "libstdc++ com a GCC Runtime Library Exception", ("citado", "copyright.txt", "GCC RUNTIME LIBRARY EXCEPTION")),
    ("GCC", "libgcc.a", r".", "libgcc com a GCC Runtime Library Exception", ("citado", "copyright.txt", "GCC RUNTIME LIBRARY EXCEPTION")),
]


def entradas_do_mapa(mapa, build):
    """The link's inputs: {normalized path: set of archive members taken (empty for an object)}."""
    texto = open(mapa, encoding="utf-8", errors="replace").read()
    entradas = {}

    def caminho(c):
        return os.path.normpath(c if os.path.isabs(c) else os.path.join(build, c))

    # Every archive member the link took, wherever the map names it (the list of members pulled
    # in, the memory map's input sections).
    for arquivo, membro in re.findall(r"(?:^|\s)([^\s()]+\.a)\(([^()\s]+)\)", texto, re.M):
        entradas.setdefault(caminho(arquivo), set()).add(membro)
    # Objects given to the link directly.
    for objeto in re.findall(r"^LOAD (\S+\.(?:o|obj))$", texto, re.M):
        entradas.setdefault(caminho(objeto), set())
    if not entradas:
        raise Falta(f"o mapa de ligação {mapa} não nomeia nenhuma entrada")
    return entradas


def classificar(entradas, build, qt):
    """{library: {archive or object name: members}}; every input's real path (the libraries' folder
    is a link to the current cache) must belong to a library."""
    regras = [(re.compile(r), nome) for r, nome in bibliotecas(os.path.realpath(build), os.path.realpath(qt))]
    por_biblioteca = {}
    for entrada, membros in entradas.items():
        alvo = os.path.realpath(entrada)
        nome = next((n for r, n in regras if r.search(alvo)), None)
        if nome is None:
            raise Falta(f"o Trevalo.exe leva {entrada} (mapa de ligação), de uma biblioteca que o pacote não "
                        "conhece: acrescente-a, com os seus textos de licença, em scripts/release/licencas.py (bibliotecas)")
        por_biblioteca.setdefault(nome, {})[os.path.basename(entrada)] = membros
    return por_biblioteca


def aviso_do_fonte(arquivo, primeira, ultima):
    """A notice as its source file writes it, from the line holding PRIMEIRA to the one holding
    ULTIMA, without the comment's marks."""
    linhas = ler(arquivo).splitlines()
    inicio = next((i for i, l in enumerate(linhas) if primeira in l), None)
    if inicio is None:
        raise Falta(f"o aviso de licença que começa por {primeira!r} não está em {arquivo}")
    fim = next((i for i in range(inicio, len(linhas)) if ultima in linhas[i]), None)
    if fim is None:
        raise Falta(f"o aviso de licença de {arquivo} não termina por {ultima!r}")
    limpas = [re.sub(r"^\s*(/\*+|\*+/|\*(?!\*)|//)?\s?", "", l).rstrip() for l in linhas[inicio:fim + 1]]
    return "\n".join(limpas).strip() + "\n"


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--mapa", required=True)
    a.add_argument("--build", required=True)
    a.add_argument("--qt", help="the libraries' prefix (default: the folder of --versoes)")
    a.add_argument("--fontes", required=True)
    a.add_argument("--versoes", required=True)
    a.add_argument("--saida", required=True)
    args = a.parse_args()
    v = versoes(args.versoes)
    s = args.saida
    prefixo = os.path.normpath(args.qt or os.path.dirname(os.path.abspath(args.versoes)))
    ligadas = classificar(entradas_do_mapa(args.mapa, args.build), args.build, prefixo)
    indice = []
    textos = {}  # (library, file) -> the text shipped, for the parts it must name

    def item(pasta, nome, versao, licenca, arquivos):
        indice.append((pasta, f"- {nome} {versao}: {licenca}\n  " + "\n  ".join(f"{pasta}\\{a}" for a in arquivos)))

    def copiar_de(pasta, origem, destino):
        texto = ler(origem)
        gravar(f"{s}/{pasta}/{destino}", texto)
        textos[(pasta, destino)] = texto

    def gravar_de(pasta, destino, texto):
        gravar(f"{s}/{pasta}/{destino}", texto)
        textos[(pasta, destino)] = texto

    if "Qt" in ligadas:
        qt = arvore(args.fontes, v, "qtbase")
        copiar_de("Qt", os.path.join(qt, "LICENSES", "LGPL-3.0-only.txt"), "LGPL-3.0.txt")
        copiar_de("Qt", os.path.join(qt, "LICENSES", "GPL-3.0-only.txt"), "GPL-3.0.txt")
        copiar_de("Qt", os.path.join(qt, "debian", "copyright"), "copyright.txt")
        gravar_de("Qt", "terceiros.txt", qt_terceiros(qt))
        item("Qt", "Qt (qtbase: Core, Gui, Widgets, o plugin windows e o estilo windowsvista)", v["qtbase"],
             "GNU LGPL versão 3 (veja religar\\LEIA-ME.txt)",
             ["LGPL-3.0.txt", "GPL-3.0.txt", "copyright.txt", "terceiros.txt"])

    if "curl" in ligadas:
        curl = arvore(args.fontes, v, "curl")
        copiar_de("curl", os.path.join(curl, "COPYING"), "COPYING.txt")
        copiar_de("curl", os.path.join(curl, "debian", "copyright"), "copyright.txt")
        item("curl", "curl (libcurl)", v["curl"], "licença curl (do tipo MIT)", ["COPYING.txt", "copyright.txt"])

    if "libarchive" in ligadas:
        la = arvore(args.fontes, v, "libarchive")
        copiar_de("libarchive", os.path.join(la, "COPYING"), "COPYING.txt")
        copiar_de("libarchive", os.path.join(la, "debian", "copyright"), "copyright.txt")
        item("libarchive", "libarchive", v["libarchive"], "BSD de 2 cláusulas (e outras, no copyright.txt)",
             ["COPYING.txt", "copyright.txt"])

    if "gumbo" in ligadas:
        gumbo = arvore(args.fontes, v, "gumbo")
        copiar_de("gumbo", os.path.join(gumbo, "doc", "COPYING"), "COPYING.txt")
        item("gumbo", "gumbo (analisador de HTML5)", v["gumbo"], "Apache 2.0", ["COPYING.txt"])

    if "xz" in ligadas:
        xz = arvore(args.fontes, v, "xz")
        copiar_de("xz", os.path.join(xz, "COPYING"), "COPYING.txt")
        copiar_de("xz", os.path.join(xz, "debian", "copyright"), "copyright.txt")
        item("xz", "xz (liblzma)", v["xz"], "domínio público (liblzma)", ["COPYING.txt", "copyright.txt"])

    if "zlib" in ligadas:
        copiar_de("zlib", os.path.join(MINGW_DOCS, "libz-mingw-w64-dev", "copyright"), "copyright.txt")
        item("zlib", "zlib", v.get("zlib", ""), "licença zlib", ["copyright.txt"])

    if "POCO" in ligadas:
        poco = arvore(args.fontes, v, "poco")
        copiar_de("POCO", os.path.join(poco, "LICENSE"), "LICENSE.txt")
        copiar_de("POCO", os.path.join(poco, "debian", "copyright"), "copyright.txt")
        item("POCO", "POCO C++ Libraries (Foundation, Net)", v["poco"], "Boost Software License 1.0",
             ["LICENSE.txt", "copyright.txt"])

    if "MinGW-w64" in ligadas:
        copiar_de("MinGW-w64", os.path.join(MINGW_DOCS, "mingw-w64-x86-64-dev", "copyright"), "copyright.txt")
        item("MinGW-w64", "runtime do MinGW-w64 (mingw-w64-crt) e winpthreads", versao_debian("mingw-w64-x86-64-dev"),
             "ZPL 2.1, domínio público e outras (winpthreads: MIT e BSD de 3 cláusulas), no copyright.txt",
             ["copyright.txt"])

    if "GCC" in ligadas:
        copiar_de("GCC", os.path.join(MINGW_DOCS, "gcc-mingw-w64-base", "copyright"), "copyright.txt")
        item("GCC", "runtime do GCC (libgcc, libstdc++)", versao_debian("g++-mingw-w64-x86-64-posix"),
             "GPL versão 3 com a GCC Runtime Library Exception, no copyright.txt", ["copyright.txt"])

    sem_textos = sorted(set(ligadas) - {p for p, _ in textos} - {"Trevalo"})
    if sem_textos:
        raise Falta(f"bibliotecas ligadas ao Trevalo.exe sem textos de licença no pacote: {', '.join(sem_textos)}")

    # The bundled parts the link took: each notice copied, or named by its library's texts.
    partes = {}
    fontes_de = {"gumbo": "gumbo", "POCO": "poco", "libarchive": "libarchive"}
    for biblioteca, arquivo, membro, parte, aviso in BUNDLED:
        membros = ligadas.get(biblioteca, {}).get(arquivo, set())
        if not any(re.search(membro, m) for m in membros):
            continue
        if aviso[0] == "arquivo":
            _, destino, fonte, primeira, ultima = aviso
            texto = aviso_do_fonte(os.path.join(arvore(args.fontes, v, fontes_de[biblioteca]), fonte), primeira, ultima)
            gravar_de(biblioteca, destino, f"{parte}\n(de {fonte}, no código-fonte de {biblioteca})\n\n" + texto)
            partes.setdefault(biblioteca, []).append(f"{parte}: {biblioteca}\\{destino}")
        elif aviso[2] not in textos.get((biblioteca, aviso[1]), ""):
            raise Falta(f"{arquivo} traz {parte}, que {biblioteca}\\{aviso[1]} no pacote não cita "
                        f"(falta {aviso[2]!r}): acrescente o aviso em scripts/release/licencas.py")
        else:
            partes.setdefault(biblioteca, []).append(f"{parte}: em {biblioteca}\\{aviso[1]}")

    linhas = []
    for pasta, texto in indice:
        linhas.append(texto)
        for p in sorted(set(partes.get(pasta, []))):
            linhas.append(f"  Parte de outros autores: {p}")
    gravar(f"{s}/LEIA-ME.txt",
           "Licenças do que está dentro do Trevalo.exe\n"
           "==========================================\n\n"
           "O Trevalo.exe é um programa só, ligado estaticamente a estas bibliotecas. Cada uma tem\n"
           "aqui os seus textos de licença e avisos, numa pasta com o seu nome, e os das partes de\n"
           "outros autores que ela traz:\n\n"
           + "\n".join(linhas) + "\n\n"
           "O Qt é usado sob a GNU LGPL versão 3. Como ele está ligado estaticamente, o pacote traz,\n"
           "na pasta religar, o código-objeto do Trevalo e o comando de ligação, para que você possa\n"
           "ligá-lo a uma versão modificada do Qt, e, na pasta fontes-qt, o código-fonte do Qt usado\n"
           "(veja religar\\LEIA-ME.txt).\n\n"
           "O GoogleTest e os substitutos usados nos testes não estão no Trevalo.exe nem neste pacote.\n")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Falta as e:
        print(f"licencas: {e}", file=sys.stderr)
        sys.exit(1)
