#!/usr/bin/python3
"""Checks an unpacked release package of Trevalo (tests/release/test-package makes it):
  versao  EXE VERSION COMMIT YEAR
                                 the exe's version resource (icoutils' wrestool) holds VERSION in
                                 its fixed part and in every text that names it, the identity, the
                                 commit in its comments and YEAR in its copyright
  icone   EXE                    the exe's icon: IDI_ICON1, from 16 to 256 pixels
  conteudo PASTA VERSION signed|unsigned [PUBLISHER]
                                 the package's files: exactly what a technician receives, each
                                 named by LEIA-ME.txt, the texts in UTF-8 with a BOM, what
                                 LEIA-ME.txt must tell (the exe's SHA-256, the publisher, where to
                                 send the log), each setting with its comment, every library's
                                 licences and the bundled parts' notices, the relink kit, Qt's
                                 source, nothing of the tests
Exits non-zero, saying what is wrong."""
import hashlib
import os
import re
import struct
import subprocess
import sys
import tarfile

erros = []


def erro(texto):
    erros.append(texto)


def recurso(exe, tipo, nome=None):
    args = ["wrestool", "-x", "--raw", f"--type={tipo}"] + ([f"--name={nome}"] if nome else []) + [exe]
    r = subprocess.run(args, capture_output=True, check=True)
    return r.stdout


def no_versao(buf, off):
    """One node of a VS_VERSIONINFO tree: (key, value bytes, value is text, children, length)."""
    comprimento, vlen, tipo = struct.unpack_from("<HHH", buf, off)
    fim_chave = off + 6
    while buf[fim_chave:fim_chave + 2] != b"\0\0":
        fim_chave += 2
    chave = buf[off + 6:fim_chave].decode("utf-16-le")
    pos = (fim_chave + 2 + 3) & ~3
    tamanho = vlen * 2 if tipo == 1 else vlen
    valor = buf[pos:pos + tamanho]
    pos = (pos + tamanho + 3) & ~3
    filhos = []
    while pos < off + comprimento:
        filho = no_versao(buf, pos)
        filhos.append(filho)
        pos = (pos + filho[4] + 3) & ~3
    return chave, valor, tipo == 1, filhos, comprimento


def versao(exe, esperada, commit, ano):
    dados = recurso(exe, 16)
    if not dados:
        return erro(f"{exe}: no version resource")
    chave, fixo, _, filhos, _ = no_versao(dados, 0)
    if chave != "VS_VERSION_INFO":
        return erro(f"{exe}: the version resource's key is {chave!r}")
    assinatura, _, fv_ms, fv_ls, pv_ms, pv_ls = struct.unpack_from("<IIIIII", fixo, 0)
    if assinatura != 0xFEEF04BD:
        erro(f"{exe}: VS_FIXEDFILEINFO's signature is {assinatura:#x}")
    numeros = [int(n) for n in esperada.split(".")] + [0]
    for nome, ms, ls in (("file", fv_ms, fv_ls), ("product", pv_ms, pv_ls)):
        lido = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
        if lido != numeros:
            erro(f"{exe}: the fixed {nome} version is {'.'.join(map(str, lido))}, not {esperada}.0")
    textos = {}
    traducao = None
    for chave, valor, _, netos, _ in filhos:
        if chave == "StringFileInfo":
            for tabela, _, _, strings, _ in netos:
                if tabela.upper() != "041604B0":
                    erro(f"{exe}: a string table in {tabela}, not Brazilian Portuguese Unicode (041604B0)")
                for nome, v, _, _, _ in strings:
                    textos[nome] = v.decode("utf-16-le").rstrip("\0")
        elif chave == "VarFileInfo":
            for _, v, _, _, _ in netos:
                traducao = struct.unpack_from("<HH", v, 0)
    esperados = {"FileVersion": esperada, "ProductVersion": esperada, "ProductName": "Trevalo",
                 "OriginalFilename": "Trevalo.exe",
                 "FileDescription": "Trevalo - Instalação e Configuração Solvena",
                 "Comments": f"commit {commit}", "LegalCopyright": f"© {ano} Solvena Sistemas"}
    for nome, valor in esperados.items():
        if textos.get(nome) != valor:
            erro(f"{exe}: {nome} is {textos.get(nome)!r}, not {valor!r}")
    for nome in ("CompanyName",):
        if not textos.get(nome):
            erro(f"{exe}: no {nome}")
    if traducao != (0x0416, 1200):
        erro(f"{exe}: the translation is {traducao}, not (0x416, 1200)")
    if not erros:
        print(f"check_package: {exe}: version {esperada} ({textos['FileDescription']}; {textos['LegalCopyright']}; "
              f"{textos['Comments']})")


def icone(exe):
    lista = subprocess.run(["wrestool", "-l", exe], capture_output=True, text=True, check=True).stdout
    if "--type=14 --name='IDI_ICON1'" not in lista:
        return erro(f"{exe}: no icon group IDI_ICON1 (the name Qt gives its windows):\n{lista}")
    ico = recurso(exe, 14, "IDI_ICON1")
    # The group's entries (GRPICONDIR): width, height, ..., the last two of 14 bytes the image's id.
    reservado, tipo, n = struct.unpack_from("<HHH", ico, 0)
    tamanhos = sorted(256 if ico[6 + 14 * i] == 0 else ico[6 + 14 * i] for i in range(n))
    if (reservado, tipo) != (0, 1) or not {16, 24, 32, 48, 256} <= set(tamanhos):
        erro(f"{exe}: the icon's sizes are {tamanhos}, not 16, 24, 32, 48 and 256")
    elif not erros:
        print(f"check_package: {exe}: icon IDI_ICON1 at {tamanhos}")


def texto(caminho):
    with open(caminho, "rb") as f:
        dados = f.read()
    if not dados.startswith(b"\xef\xbb\xbf"):
        erro(f"{caminho}: no UTF-8 BOM (Notepad of Windows 10 1809 would read it as ANSI)")
    if re.search(rb"(?<!\r)\n", dados):
        erro(f"{caminho}: a line ends without CR LF")
    return dados.decode("utf-8-sig")


def conteudo(pasta, esperada, assinado, editor):
    topo = sorted(os.listdir(pasta))
    previsto = sorted(["Trevalo.exe", "Trevalo.ini", "LEIA-ME.txt", "NOVIDADES.txt", "licencas", "religar",
                       "fontes-qt"] + ([] if assinado else ["NAO-ASSINADO.txt"]))
    if topo != previsto:
        erro(f"{pasta}: holds {topo}, not {previsto}")
    for raiz, _, arquivos in os.walk(pasta):
        for a in arquivos:
            if re.search(r"test|gtest|gmock|trevalo_produto|dism|netapi32\.dll|AutoItX", a, re.I):
                erro(f"{os.path.join(raiz, a)}: something of the tests in the package")
    leia = texto(os.path.join(pasta, "LEIA-ME.txt")).replace("\r\n", "\n")
    with open(os.path.join(pasta, "Trevalo.exe"), "rb") as f:
        sha = hashlib.sha256(f.read()).hexdigest().upper()
    for trecho in (f"Trevalo {esperada}", "Windows 10 versão 1809", "Windows 11", "64 bits",
                   "Windows em português", "Trevalo.LOG", "%LOCALAPPDATA%\\Trevalo",
                   "Concluído com sucesso. Consulte o log para detalhes.",
                   "Execução finalizada com falha: ", "administrador", "licencas\\", "religar\\",
                   f"Get-FileHash .\\Trevalo-{esperada}-windows-x64.zip -Algorithm SHA256",
                   f"Trevalo-{esperada}-windows-x64.zip.sha256",
                   f"Get-FileHash .\\Trevalo.exe -Algorithm SHA256\n   deve dar {sha}.",
                   "\"Desbloquear\"", "SmartScreen", "Mais informações", "NOVIDADES.txt",
                   "Envie ao suporte da Solvena Sistemas", "O Trevalo.ini guarda senhas",
                   f"fontes-qt\\Trevalo-{esperada}-qtbase-fontes.tar"):
        if trecho not in leia:
            erro(f"LEIA-ME.txt does not say {trecho!r}")
    # Every file of the package, in the list of what it holds.
    lista = leia[leia.find("O QUE HÁ NESTE PACOTE"):]
    for nome in previsto + ["NAO-ASSINADO.txt"]:
        rotulo = nome + ("\\" if os.path.isdir(os.path.join(pasta, nome)) else "")
        if f"\n- {rotulo}" not in lista:
            erro(f"LEIA-ME.txt's list of the package's files lacks {rotulo}")
    nao = "NÃO é assinado" in leia
    if nao == assinado:
        erro(f"LEIA-ME.txt says {'unsigned' if nao else 'signed'} of a {'signed' if assinado else 'unsigned'} package")
    if assinado and f"exatamente \"{editor}\"" not in leia:
        erro(f"LEIA-ME.txt does not name the publisher {editor!r} the signature must show")
    if re.search(r"@[A-Z0-9_]+@", leia):
        erro("LEIA-ME.txt keeps a field of its model")
    novidades = texto(os.path.join(pasta, "NOVIDADES.txt")).replace("\r\n", "\n")
    if f"\nVersão {esperada}\n" not in novidades:
        erro(f"NOVIDADES.txt does not describe version {esperada}")
    ini = texto(os.path.join(pasta, "Trevalo.ini")).splitlines()
    chaves = ["FTP_HOST", "FTP_DEFAULT_USER", "FTP_DEFAULT_PASS", "DOWNLOAD_HOST",
              "PRODUCT_LOGIN_USER", "PRODUCT_LOGIN_PASS"]
    for i, linha in enumerate(ini):
        chave = linha.split("=")[0].strip()
        if "=" in linha and not linha.lstrip().startswith(";"):
            if chave in chaves:
                chaves.remove(chave)
            if i == 0 or not ini[i - 1].lstrip().startswith(";"):
                erro(f"Trevalo.ini: {chave} has no comment above it")
    if chaves:
        erro(f"Trevalo.ini lacks {chaves}")
    licencas = os.path.join(pasta, "licencas")
    indice = texto(os.path.join(licencas, "LEIA-ME.txt"))
    # Each library's texts, and the notices of the third parties' code they bring: each with a
    # text of its own that it must hold.
    for biblioteca, arquivo, trecho in (
            ("Qt", "LGPL-3.0.txt", "GNU LESSER GENERAL PUBLIC LICENSE"), ("Qt", "GPL-3.0.txt", "GNU GENERAL PUBLIC LICENSE"),
            ("Qt", "terceiros.txt", "WebGradients"), ("curl", "COPYING.txt", "Daniel Stenberg"),
            ("libarchive", "COPYING.txt", "Tim Kientzle"),
            ("gumbo", "COPYING.txt", "Apache License"), ("gumbo", "utf8-Hoehrmann.txt", "Bjoern Hoehrmann"),
            ("xz", "COPYING.txt", "public domain"),
            ("POCO", "LICENSE.txt", "Boost Software License"), ("POCO", "PCRE.txt", "University of Cambridge"),
            ("POCO", "zlib.txt", "Jean-loup Gailly"), ("POCO", "double-conversion.txt", "V8 project authors"),
            ("MinGW-w64", "copyright.txt", "winpthreads"), ("GCC", "copyright.txt", "GCC RUNTIME LIBRARY EXCEPTION")):
        caminho = os.path.join(licencas, biblioteca, arquivo)
        if not os.path.isfile(caminho) or os.path.getsize(caminho) < 400:
            erro(f"{caminho}: missing or too short for a licence")
            continue
        if trecho.lower() not in texto(caminho).lower():
            erro(f"{caminho} does not hold {trecho!r}")
        if f"{biblioteca}\\{arquivo}" not in indice:
            erro(f"licencas/LEIA-ME.txt does not list {biblioteca}\\{arquivo}")
    # Every bundled part the index names (licencas.py lists what the link map shows) has its
    # notice where the index says.
    for parte, onde in re.findall(r"Parte de outros autores: (.+): (?:em )?([\w-]+\\[\w.-]+)\r?$", indice, re.M):
        caminho = os.path.join(licencas, *onde.split("\\"))
        if not os.path.isfile(caminho) or os.path.getsize(caminho) < 300:
            erro(f"licencas/LEIA-ME.txt names {onde} for {parte}, which is missing or too short")
    terceiros = texto(os.path.join(licencas, "Qt", "terceiros.txt"))
    for parte in ("LibPNG", "PCRE2", "zlib", "Unicode Character Database", "WebGradients"):
        if parte not in terceiros:
            erro(f"licencas/Qt/terceiros.txt lacks {parte}")
    religar = os.path.join(pasta, "religar")
    roteiro = open(os.path.join(religar, "religar.sh"), encoding="utf-8").read()
    if '"$QT/lib/libQt6Core.a"' not in roteiro or '"$KIT/objetos/src/ui/libtrevalo_ui.a"' not in roteiro:
        erro("religar/religar.sh does not link Trevalo's objects against $QT's Qt")
    if "-Map" in roteiro or re.search(r"(^|[\s\"'])/(work|var|home|tmp|root)/", roteiro):
        erro("religar/religar.sh names a file of the machine that built it")
    for _, _, arquivos in os.walk(religar):
        for a in arquivos:
            if a.startswith("libQt6"):
                erro(f"religar/ holds Qt's own {a}: the kit is for linking against another Qt")
    fontes = os.path.join(pasta, "fontes-qt", f"Trevalo-{esperada}-qtbase-fontes.tar")
    if not os.path.isfile(fontes):
        erro(f"{fontes}: Qt's source is not in the package")
    else:
        with tarfile.open(fontes) as t:
            nomes = t.getnames()
        for padrao in (r"^qt6-base_.*\.orig\.tar\.xz$", r"^qt6-base_.*\.debian\.tar\.xz$", r"^qt6-base_.*\.dsc$",
                       r"^setup-windows$"):
            if not any(re.match(padrao, n) for n in nomes):
                erro(f"{fontes} lacks {padrao}: {nomes}")
    if not erros:
        print(f"check_package: {pasta}: {', '.join(topo)}; {'signed by ' + editor if assinado else 'unsigned'}")


def main():
    modo = sys.argv[1]
    if modo == "versao":
        versao(*sys.argv[2:6])
    elif modo == "icone":
        icone(sys.argv[2])
    elif modo == "conteudo":
        conteudo(sys.argv[2], sys.argv[3], sys.argv[4] == "signed", sys.argv[5] if len(sys.argv) > 5 else "")
    else:
        raise SystemExit(f"check_package: unknown check {modo}")
    for e in erros:
        print(f"check_package: {e}", file=sys.stderr)
    return 1 if erros else 0


if __name__ == "__main__":
    sys.exit(main())
