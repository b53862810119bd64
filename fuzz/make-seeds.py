#!/usr/bin/python3
"""Writes the fuzz targets' seed corpora into fuzz/corpus/NAME/: small inputs of each kind, made
here (no sample from elsewhere). Run again after changing it; the files are kept in the
repository so that a fuzz run starts from them without this script's tools (7z)."""
import io, os, shutil, stat, subprocess, sys, tempfile, zipfile, zlib

RAIZ = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def escrever(alvo, nome, dados):
    pasta = os.path.join(RAIZ, alvo)
    os.makedirs(pasta, exist_ok=True)
    with open(os.path.join(pasta, nome), "wb") as f:
        f.write(dados if isinstance(dados, bytes) else dados.encode("utf-8"))


def listagens():
    pagina = '<html><body><h1>Index of /instalacao/contabil/</h1><pre>{}</pre></body></html>'
    links = lambda alvos: "".join('<a href="{0}">{0}</a>\n'.format(a) for a in alvos)
    escrever("fuzz_listing", "releases", pagina.format(links(["../", "8.0/", "8.1/", "10.0/"])))
    escrever("fuzz_listing", "updates", pagina.format(links(["../", "Atualizacao_8.1.01.exe", "Atualizacao_8.1.02.exe"])))
    escrever("fuzz_listing", "escapes", pagina.format(links(["Atualizacao%20%236.exe", "a&amp;b.exe", "r%C3%A9/", "x?y.exe"])))
    escrever("fuzz_listing", "hostile", pagina.format(links(["../../etc/", "C:\\x.exe", "/abs.exe", "sub/a.exe", ".exe", ".../"])))
    # An index page as servers make it: sort links in the header, a parent link, an icon.
    escrever("fuzz_listing", "sort-links",
             '<html><body><table><tr><th><a href="?C=N;O=D">Name</a></th><th><a href="?C=M;O=A">Last modified</a>'
             '</th><th><a href="?C=S;O=A">Size</a></th></tr><tr><td><a href="/atualizacao/contabil/">Parent Directory'
             '</a></td></tr><tr><td><img src="/icons/folder.gif"><a href="8.1/">8.1/</a></td></tr>'
             '<tr><td><a href="Atualizacao_8.1.02.exe?C=N;O=D">x</a><a href="Atualizacao_8.1.02.exe">y</a></td></tr>'
             '</table></body></html>')
    escrever("fuzz_listing", "nested", "<div>" * 50 + '<a href="z/">z</a>' + "<table><tr><td><a href=\"q.exe\">q</a>")


def ftp():
    escrever("fuzz_ftp_reply", "session",
             "220 Bem-vindo\r\n331 Senha\r\n230 Entrou\r\n257 \"/clientes\" is current\r\n250 Ok\r\n250 Ok\r\n"
             "213 12345\r\n200 Tipo I\r\n221 Tchau\r\n")
    escrever("fuzz_ftp_reply", "multiline",
             "220-Bem-vindo\r\n220-segunda linha\r\n220 fim\r\n230 Sem senha\r\n257 \"/a \"\"b\"\"\"\r\n"
             "500 CDUP?\r\n250 Ok\r\n250 Ok\r\n550 Sem SIZE\r\n")
    # Bare LF line ends, and a multi-line reply whose inner lines carry other codes (only its own
    # code followed by a blank ends it).
    escrever("fuzz_ftp_reply", "bare-lf", "220 Oi\n331 Senha\n230 Ok\n257 \"/\"\n250 Ok\n250 Ok\n213 5\n200 I\n221 Fim\n")
    escrever("fuzz_ftp_reply", "mixed-codes",
             "220-Oi\r\n230 nao acabou\r\n220-ainda\r\n 220 recuado\r\n220 fim\r\n331-x\n530 dentro\n331 Senha\r\n"
             "230 Ok\r\n257 \"/\"\r\n250 Ok\r\n250 Ok\r\n213-a\r\n550 dentro\r\n213 7\r\n200 I\r\n221 Fim\r\n")
    # Replies of several lines past the fuzz build's bound (512 bytes), one of them an error.
    escrever("fuzz_ftp_reply", "long-replies",
             "220 Oi\r\n331 Senha\r\n230 Ok\r\n257 \"/\"\r\n250 Ok\r\n250 Ok\r\n"
             + "".join("213-linha %02d %s\r\n" % (i, "x" * 60) for i in range(12)) + "213 9\r\n")
    escrever("fuzz_ftp_reply", "long-error",
             "220 Oi\r\n331 Senha\r\n"
             + "".join("530-recusado %02d %s\r\n" % (i, "y" * 60) for i in range(12)) + "530 fim\r\n")
    escrever("fuzz_ftp_reply", "refusals", "220 Oi\r\n331 Senha\r\n530 Recusado\r\n")
    escrever("fuzz_ftp_reply", "account", "220 Oi\r\n331 Senha\r\n332 Conta\r\n230 Ok\r\n257 \"/\"\r\n450 Ocupado\r\n")
    escrever("fuzz_ftp_list", "unix",
             "drwxr-xr-x    2 ftp ftp  4096 Dec 16 07:00 .\n"
             "drwxr-xr-x    2 ftp ftp  4096 Dec 16 07:00 ..\n"
             "-rw-r--r--    1 ftp ftp 12345 Dec 16 07:00 base com espaco.zip\r\n"
             "-rw-r--r--    1 ftp ftp   100 Dec 16 07:00 leia.txt\n")
    escrever("fuzz_ftp_list", "windows", "12-16-26  07:00AM       <DIR>          12345\r\n12-16-26  07:00AM   9 copia.vrb\r\n")
    # Links as LIST shows them: the name, " -> ", the target.
    escrever("fuzz_ftp_list", "links",
             "lrwxrwxrwx    1 ftp ftp     9 Dec 16 07:00 atual.zip -> 12345.zip\r\n"
             "lrwxrwxrwx    1 ftp ftp    11 Dec 16 07:00 fora.rar -> ../../x.rar\n"
             "lrwxrwxrwx    1 ftp ftp     4 Dec 16 07:00 pasta -> /etc\n"
             "-rw-r--r--    1 ftp ftp 12345 Dec 16 07:00 12345.zip\n")
    escrever("fuzz_ftp_list", "hostile", "-rw-r--r-- 1 a b 1 Dec 1 1 ../../x.zip\n-rw 1 a b 1 D 1 1 C:\\y.rar\nsub/z.7z\n \t \n")


def dism():
    saida = ("\r\nFerramenta de Gerenciamento e Manuten\x87\xc6o de Imagens de Implanta\x87\xc6o\r\n"
             "Vers\xc6o: 10.0.19041.844\r\n\r\nVers\xc6o da Imagem: 10.0.19045.2965\r\n\r\n"
             "Habilitando recurso(s)\r\n[=====                      10.0%                          ]\r"
             "[==========================100.0%==========================]\r\n"
             "A opera\x87\xc6o foi conclu\xa1da com \x82xito.\r\n")
    escrever("fuzz_dism_output", "success", b"\x03" + saida.encode("latin-1"))
    escrever("fuzz_dism_output", "tokens", b"\x00" + b"10% 20% 30%\n12.5%\n%\n-5%\n99999999999999999999%\n\xff45%\xff\r\r\n")


def teclas():
    for nome, texto in [("named", "{TAB}{TAB 3}+{END}{HOME}!u^a#r{ENTER}"), ("braces", "{+}{}}{{}{!}{^}{#}"),
                        ("accents", "Olá Mundo ção 123 ß ÿ"), ("password", "s3nh@+^{x}!#"),
                        ("bad", "{TAB{}{NOPE}{TAB x}\xc3(\xf8\x88\x80\x80\x80")]:
        escrever("fuzz_key_notation", nome, nome == "bad" and texto.encode("latin-1") or texto)


def settings():
    ini = ("\ufeff; Trevalo\r\n[geral]\r\nFTP_HOST = 127.0.0.1:2121\r\nFTP_DEFAULT_USER=xmlvyst.zusry\r\n"
           "FTP_DEFAULT_PASS=qh41nr73\r\nDOWNLOAD_HOST=downloads.example\r\nACELERACAO=20\r\n# fim\r\nsem igual\r\n")
    escrever("fuzz_settings", "ini", ini)
    escrever("fuzz_settings", "env", ini + "\0" + "\0".join(["h:1", "u", "p", "d", "pu", "pp", "/c", "/ca", "estacao", "2.5"]))
    escrever("fuzz_settings", "speeds", "ACELERACAO=0\nACELERACAO=-1\nACELERACAO=1e999\nACELERACAO=abc\nACELERACAO= 3 \n")
    # A file that begins with a UTF-16 byte order mark, in either byte order, its bytes up to the
    # input's first NUL (the second one is what a fuzz run found, with an odd byte count): the
    # target's own last line must follow in the file's encoding.
    escrever("fuzz_settings", "utf16le", b"\xff\xfeACELERACAO=5")
    escrever("fuzz_settings", "utf16be-impar",
             b"\xfe\xff\xff\xfbACAO=1e999TREVA\x00\x00`2\x00\x01,{OAD\nACELUSACAO=abAO= / \n")


def zipinfo(nome, modo):
    info = zipfile.ZipInfo(nome)
    info.create_system = 3
    info.external_attr = modo << 16
    return info


def arquivos():
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("contabil.db", b"SQLite format 3\0" + bytes(200))
        z.writestr("sub/", b"")
        z.writestr("sub/leia.txt", "dados do cliente\n" * 20)
    escrever("fuzz_archive", "plain.zip", b.getvalue())
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w") as z:
        z.writestr("ok.txt", "ok")
        z.writestr("../fora.txt", "x")
        z.writestr("a\\..\\..\\fora2.txt", "x")
        z.writestr("/abs.txt", "x")
        z.writestr("C:x.txt", "x")
    escrever("fuzz_archive", "escapes.zip", b.getvalue())
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w") as z:
        z.writestr(zipinfo("sub/", stat.S_IFDIR | 0o755), b"")
        z.writestr(zipinfo("sub/link", stat.S_IFLNK | 0o777), "leia.txt")
        z.writestr(zipinfo("fora", stat.S_IFLNK | 0o777), "../..")
        z.writestr(zipinfo("sub/l1", stat.S_IFLNK | 0o777), "..")
        z.writestr("sub/link/ok.txt", "x")
    escrever("fuzz_archive", "links.zip", b.getvalue())
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("zeros.bin", bytes(600 << 10))  # beyond the target's free space
    escrever("fuzz_archive", "bomb.zip", b.getvalue())
    if shutil.which("7z"):
        with tempfile.TemporaryDirectory() as t:
            os.makedirs(os.path.join(t, "in", "sub"))
            with open(os.path.join(t, "in", "sub", "a.txt"), "w") as f:
                f.write("sete zip\n" * 10)
            subprocess.run(["7z", "a", "-bd", "-y", os.path.join(t, "x.7z"), "sub"], cwd=os.path.join(t, "in"),
                           check=True, stdout=subprocess.DEVNULL)
            with open(os.path.join(t, "x.7z"), "rb") as f:
                escrever("fuzz_archive", "plain.7z", f.read())
    escrever("fuzz_archive", "stored.rar", rar5([("pasta", None), ("pasta/a.txt", b"rar cinco\n"), ("../fora.txt", b"x")]))
    # RAR 5 links (a redirection record) beside a traversal; RAR 4, stored, with both.
    escrever("fuzz_archive", "links.rar", rar5([("sub", None), ("sub/a.txt", b"a\n"), ("sub/dentro", "a.txt"),
                                                ("fora", "../../etc"), ("abs", "/etc/passwd"), ("/abs.txt", b"x")]))
    escrever("fuzz_archive", "stored4.rar", rar4([("pasta", None), ("pasta/a.txt", b"rar quatro\n"),
                                                  ("pasta/dentro", "a.txt"), ("fora", "../.."),
                                                  ("..\\fora.txt", b"x"), ("../fora2.txt", b"y")]))
    # Names in the code page of the system that wrote them (850), without the UTF-8 flag.
    b = io.BytesIO()
    lugares = [("Relat_rio.txt", "Relat\xa2rio.txt"), ("pasta/Fun__o.db", "pasta/Fun\x87\xc6o.db")]
    with zipfile.ZipFile(b, "w") as z:
        for ascii_, _ in lugares:
            z.writestr(ascii_, "dados em 850\n")
    dados = b.getvalue()
    for ascii_, cp850 in lugares:
        dados = dados.replace(ascii_.encode(), cp850.encode("latin-1"))
    escrever("fuzz_archive", "codepage.zip", dados)
    modos()
    longe()
    # 7z with a name that leaves the folder, an absolute one and links in and out.
    if shutil.which("7z"):
        with tempfile.TemporaryDirectory() as t:
            dentro = os.path.join(t, "a", "in")
            os.makedirs(dentro)
            for nome, texto in [("ok.txt", "ok\n"), (os.path.join("..", "fora.txt"), "x\n"), (os.path.join(t, "abs.txt"), "y\n")]:
                with open(os.path.join(dentro, nome), "w") as f:
                    f.write(texto)
            os.symlink("ok.txt", os.path.join(dentro, "dentro"))
            os.symlink("../../..", os.path.join(dentro, "fora"))
            subprocess.run(["7z", "a", "-bd", "-y", "-snl", "-spf", "-mtm=off", "-mtc=off", "-mta=off",
                            os.path.join(t, "x.7z"), "ok.txt", "dentro", "fora", os.path.join("..", "fora.txt"),
                            os.path.join(t, "abs.txt")], cwd=dentro, check=True, stdout=subprocess.DEVNULL)
            with open(os.path.join(t, "x.7z"), "rb") as f:
                escrever("fuzz_archive", "escapes.7z", f.read())


def longe():
    """Entries that would leave the data folder far up, twelve levels (out of the folders the target
    makes around its drive, into its scratch folder) and thirteen (out of that, where nothing can be
    written), and by an absolute path: an archive each, as extraction stops at the first refused."""
    for nome, entrada in [("up12.zip", "../" * 12 + "doze.txt"), ("up13.zip", "../" * 13 + "treze.txt"),
                          ("absolute.zip", "/trevalo-fuzz-absoluto.txt")]:
        b = io.BytesIO()
        with zipfile.ZipFile(b, "w") as z:
            z.writestr(zipfile.ZipInfo(entrada, (2026, 12, 17, 8, 0, 0)), "fora\n")
        escrever("fuzz_archive", nome, b.getvalue())


def modos():
    """A folder without any permission, a read-only one and read-only files, Unix and MS-DOS."""
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w") as z:
        for nome, modo, dados in [("fechada/", stat.S_IFDIR, b""), ("fechada/banco.db", stat.S_IFREG | 0o444, b"db"),
                                  ("leitura/", stat.S_IFDIR | 0o500, b""), ("leitura/a.txt", stat.S_IFREG, b"a")]:
            info = zipinfo(nome, modo)
            info.date_time = (2026, 12, 17, 8, 0, 0)
            z.writestr(info, dados)
        for nome, atributos in [("dos/", 0x11), ("dos/config.ini", 0x01)]:
            info = zipfile.ZipInfo(nome, (2026, 12, 17, 8, 0, 0))
            info.create_system = 0
            info.external_attr = atributos
            z.writestr(info, b"" if nome.endswith("/") else b"ini")
    escrever("fuzz_archive", "modes.zip", b.getvalue())


def rar5(entradas):
    """A RAR 5 archive of stored entries, from the published format (as tests/acquire/StoredRar.h)."""
    def vint(v):
        r = bytearray()
        while True:
            byte, v = v & 0x7F, v >> 7
            r.append(byte | 0x80 if v else byte)
            if not v:
                return bytes(r)
    u32 = lambda v: v.to_bytes(4, "little")
    def cabecalho(tipo, flags, campos):
        corpo = vint(tipo) + vint(flags) + campos
        com_tamanho = vint(len(corpo)) + corpo
        return u32(zlib.crc32(com_tamanho)) + com_tamanho
    r = b"Rar!\x1a\x07\x01\x00" + cabecalho(1, 0, vint(0))
    for nome, dados in entradas:
        pasta = dados is None
        link = isinstance(dados, str)  # a Unix symbolic link to this target
        extra = b""
        if link:
            alvo = dados.encode()
            registro = vint(5) + vint(1) + vint(0) + vint(len(alvo)) + alvo  # redirection: Unix link
            extra = vint(len(registro)) + registro
            dados = b""
        dados = dados or b""
        campos = (vint(len(extra)) if extra else b"") + vint(len(dados))
        campos += vint(1 if pasta else 4) + vint(len(dados)) + vint(0x10 if pasta else 0x20)
        if not pasta:
            campos += u32(zlib.crc32(dados))
        campos += vint(0) + vint(1 if link else 0) + vint(len(nome.encode())) + nome.encode() + extra
        r += cabecalho(2, 3 if extra else 2, campos) + dados
    return r + cabecalho(5, 0, vint(0))


def rar4(entradas):
    """A RAR 4 archive of stored entries (the format RAR 2.9 to 4 wrote), from the published
    format: the marker, the archive header, a file header per entry with its data, the end. A
    str as data makes a Unix symbolic link to it; None a folder."""
    u16 = lambda v: v.to_bytes(2, "little")
    u32 = lambda v: v.to_bytes(4, "little")
    def bloco(tipo, flags, corpo):
        sem_crc = bytes([tipo]) + u16(flags) + u16(7 + len(corpo)) + corpo
        return u16(zlib.crc32(sem_crc) & 0xFFFF) + sem_crc
    r = b"Rar!\x1a\x07\x00" + bloco(0x73, 0, u16(0) + u32(0))
    for nome, dados in entradas:
        pasta, link = dados is None, isinstance(dados, str)
        dados = b"" if pasta else dados.encode() if link else dados
        modo = 0o40755 if pasta else 0o120777 if link else 0o100644
        n = nome.encode()
        corpo = (u32(len(dados)) + u32(len(dados)) + bytes([3]) + u32(zlib.crc32(dados)) + u32(0x5B900000)
                 + bytes([29, 0x30]) + u16(len(n)) + u32(modo) + n)
        r += bloco(0x74, 0x8000 | (0xE0 if pasta else 0), corpo) + dados
    return r + bloco(0x7B, 0x4000, b"")


if __name__ == "__main__":
    shutil.rmtree(RAIZ, ignore_errors=True)
    for f in (listagens, ftp, dism, teclas, settings, arquivos):
        f()
    total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(RAIZ) for f in fs)
    print("fuzz seeds:", sum(len(fs) for _, _, fs in os.walk(RAIZ)), "files,", total, "bytes")
