#!/usr/bin/python3
"""scripts/release/licencas.py on link maps written here, against the real source trees of the
Windows libraries (scripts/setup-windows' cache): the licences follow what the link took, a
library the package does not know fails them, each bundled part brings its notice from its own
source file, and a part its library's texts do not name fails them. ctest's Release.Licences."""
import contextlib
import io
import os
import shutil
import sys
import tempfile
import unittest
import unittest.mock

RAIZ = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(RAIZ, "scripts", "release"))
import licencas  # noqa: E402

LIBS = os.environ.get("TREVALO_WINDOWS_LIBS") or os.path.join(
    os.environ.get("TREVALO_WINDOWS_CACHE", "/var/cache/trevalo"), "windows-libs")
FONTES = os.path.join(os.path.dirname(LIBS), "windows-work", "src")
GCC = "/usr/lib/gcc/x86_64-w64-mingw32/12-posix"
MINGW = "/usr/x86_64-w64-mingw32/lib"

# A link's inputs as ld's map names them: archive(member), and objects loaded directly.
COMPLETO = [
    f"{LIBS}/lib/libQt6Gui.a(qbrush.cpp.obj)", f"{LIBS}/lib/libQt6Core.a(qstring.cpp.obj)",
    f"{LIBS}/lib/libQt6BundledPcre2.a(pcre2_compile.c.obj)", f"{LIBS}/plugins/platforms/libqwindows.a(qwindowsintegration.cpp.obj)",
    f"{LIBS}/lib/libgumbo.a(utf8.o)", f"{LIBS}/lib/libgumbo.a(parser.o)",
    f"{LIBS}/lib/libPocoFoundation.a(pcre_compile.c.obj)", f"{LIBS}/lib/libPocoFoundation.a(adler32.c.obj)",
    f"{LIBS}/lib/libPocoFoundation.a(NumericString.cpp.obj)", f"{LIBS}/lib/libPocoNet.a(Socket.cpp.obj)",
    f"{LIBS}/lib/libarchive.a(xxhash.o)", f"{LIBS}/lib/libarchive.a(archive_read.o)",
    f"{LIBS}/lib/libcurl.a(easy.c.obj)", f"{LIBS}/lib/liblzma.a(liblzma_la-common.o)",
    f"{MINGW}/libz.a(adler32.o)", f"{MINGW}/libwinpthread.a(libwinpthread_la-thread.o)", f"{MINGW}/libkernel32.a(dxxxx.o)",
    f"{GCC}/libstdc++.a(string-inst.o)", f"{GCC}/libgcc.a(_chkstk_ms.o)",
    "src/ui/libtrevalo_ui.a(TrevaloWindow.cpp.obj)", "delayimp/libdwmapi.a(d000001.o)",
]
CARREGADOS = [f"{GCC}/../../../../x86_64-w64-mingw32/lib/../lib/crt2.o", f"{GCC}/crtbegin.o",
              "src/app/CMakeFiles/Trevalo.dir/main.cpp.obj"]


class Licencas(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="trevalo-licencas.")
        self.build = os.path.join(self.dir, "build-mingw")
        os.makedirs(self.build)
        self.addCleanup(shutil.rmtree, self.dir)

    def rodar(self, entradas, carregados=CARREGADOS):
        mapa = os.path.join(self.dir, "Trevalo.map")
        with open(mapa, "w") as f:
            f.write("Archive member included to satisfy reference by file (symbol)\n\n")
            for e in entradas:
                f.write(f"{e}\n                              src/app/CMakeFiles/Trevalo.dir/main.cpp.obj (simbolo)\n")
            f.write("\nLinker script and memory map\n\n")
            for c in carregados:
                f.write(f"LOAD {c}\n")
        saida = os.path.join(self.dir, "licencas")
        shutil.rmtree(saida, ignore_errors=True)
        argv = ["licencas.py", "--mapa", mapa, "--build", self.build, "--qt", LIBS, "--fontes", FONTES,
                "--versoes", os.path.join(LIBS, "VERSIONS"), "--saida", saida]
        erro = io.StringIO()
        with unittest.mock.patch.object(sys, "argv", argv), contextlib.redirect_stderr(erro):
            try:
                licencas.main()
                falta = None
            except licencas.Falta as e:
                falta = str(e)
        return saida, falta

    def ler(self, *partes):
        with open(os.path.join(*partes), encoding="utf-8-sig") as f:
            return f.read()

    def test_every_linked_library_and_bundled_part_brings_its_texts(self):
        saida, falta = self.rodar(COMPLETO)
        self.assertIsNone(falta)
        self.assertEqual(sorted(os.listdir(saida)), sorted(
            ["LEIA-ME.txt", "Qt", "curl", "libarchive", "gumbo", "xz", "zlib", "POCO", "MinGW-w64", "GCC"]))
        # Each bundled notice, from its own source file, whole and without the comment's marks.
        for pasta, arquivo, inicio, fim in (
                ("gumbo", "utf8-Hoehrmann.txt", "Copyright (c) 2008-2009 Bjoern Hoehrmann", "substantial portions of the Software."),
                ("POCO", "PCRE.txt", "PCRE is a library of functions", "POSSIBILITY OF SUCH DAMAGE."),
                ("POCO", "zlib.txt", "Copyright (C) 1995-", "madler@alumni.caltech.edu"),
                ("POCO", "double-conversion.txt", "Copyright 2010 the V8 project authors", "SUCH DAMAGE."),
                ("libarchive", "xxhash.txt", "xxHash - Fast Hash algorithm", "POSSIBILITY OF SUCH DAMAGE.")):
            texto = self.ler(saida, pasta, arquivo)
            self.assertIn(inicio, texto, arquivo)
            self.assertTrue(texto.rstrip().endswith(fim), arquivo)
            self.assertNotRegex(texto, r"(?m)^(//|/\*| \* |\*/)", arquivo)
        self.assertIn("Permission is hereby granted", self.ler(saida, "gumbo", "utf8-Hoehrmann.txt"))
        self.assertIn("WebGradients", self.ler(saida, "Qt", "terceiros.txt"))
        indice = self.ler(saida, "LEIA-ME.txt")
        for linha in ("gumbo\\utf8-Hoehrmann.txt", "POCO\\PCRE.txt", "libarchive\\xxhash.txt",
                      "WebGradients (MIT), em qbrush.cpp: em Qt\\terceiros.txt", "winpthreads: em MinGW-w64\\copyright.txt"):
            self.assertIn(linha, indice)

    def test_the_texts_follow_the_link(self):
        # Without gumbo's utf8.c, Qt or curl in the link, neither their folders nor the notice.
        sem = [e for e in COMPLETO if "utf8.o" not in e and "Qt6" not in e and "qwindows" not in e and "libcurl" not in e]
        saida, falta = self.rodar(sem)
        self.assertIsNone(falta)
        self.assertFalse(os.path.exists(os.path.join(saida, "Qt")))
        self.assertFalse(os.path.exists(os.path.join(saida, "curl")))
        self.assertFalse(os.path.exists(os.path.join(saida, "gumbo", "utf8-Hoehrmann.txt")))
        self.assertTrue(os.path.exists(os.path.join(saida, "gumbo", "COPYING.txt")))

    def test_an_input_no_library_claims_fails_the_licences(self):
        for estranha in (f"{LIBS}/lib/libnova.a(nova.o)", f"{GCC}/libgomp.a(team.o)", "/opt/outra/libx.a(x.o)"):
            _, falta = self.rodar(COMPLETO + [estranha])
            self.assertIsNotNone(falta, estranha)
            self.assertIn(os.path.normpath(estranha.split("(")[0]), falta)
            self.assertIn("de uma biblioteca que o pacote não conhece", falta)
        _, falta = self.rodar(COMPLETO, CARREGADOS + ["/opt/outra/objeto.o"])
        self.assertIn("/opt/outra/objeto.o", falta or "")

    def test_a_bundled_part_its_library_does_not_name_fails(self):
        # Qt's WebGradients, in qbrush.cpp, when Qt's third-party list forgets it.
        with unittest.mock.patch.object(licencas, "QT_TERCEIROS", [p for p in licencas.QT_TERCEIROS if "gradientgen" not in p]):
            _, falta = self.rodar(COMPLETO)
        self.assertIn("WebGradients", falta or "")
        # The same list is enough when qbrush.cpp is not linked.
        with unittest.mock.patch.object(licencas, "QT_TERCEIROS", [p for p in licencas.QT_TERCEIROS if "gradientgen" not in p]):
            _, falta = self.rodar([e for e in COMPLETO if "qbrush" not in e])
        self.assertIsNone(falta)


if __name__ == "__main__":
    unittest.main()
