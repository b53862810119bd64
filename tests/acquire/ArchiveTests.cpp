// Extraction of archives made by the test (zip, 7z, a stored RAR 5, hostile ones) and of the extra
// RAR fixtures beside the repository, when they are there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "acquire/Archive.h"
#include "acquire/StoredRar.h"
#include "base/Errors.h"
#include "platform/Utf8Path.h"
#include "support/SimMachineTest.h"
#include "support/TestServers.h"

namespace trevalo::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr std::uint64_t KiB = 1u << 10, MiB = KiB << 10, GiB = MiB << 10;

// Compressed RAR samples kept outside the repository; TREVALO_FIXTURES_RAR names another folder.
fs::path pastaDeFixturesRar() {
    if (const char* p = std::getenv("TREVALO_FIXTURES_RAR")) return p;
    return fs::path(TREVALO_SOURCE_DIR) / ".." / "shared" / "fixtures" / "rar";
}

class ArchiveTest : public SimMachineTest {
protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        sim().files().createDirectories("C:\\Reruzire\\Dados");
    }
    // Names in UTF-8 on every platform (a narrow path on Windows would be the ANSI code page).
    fs::path dados(const std::string& nome = {}) { return onDriveC("C:\\Reruzire\\Dados") / platform::caminhoUtf8(nome); }
    fs::path arquivo(const std::string& nome) { return dados(nome); }
    // Runs Python's zipfile on `programa` with the archive's path as argv[1].
    void python(const std::string& programa, const fs::path& destino) {
        ASSERT_EQ(executar({"/usr/bin/python3", "-c", "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n" +
                                                          programa + "\nz.close()\n",
                            destino.string()}),
                  0);
    }
    std::vector<std::string> conteudoDoDrive() {
        std::vector<std::string> r;
        for (const auto& e : fs::recursive_directory_iterator(driveC_))
            r.push_back(fs::relative(e.path(), driveC_).generic_string());
        std::sort(r.begin(), r.end());
        return r;
    }
};

// A stored zip written byte by byte, so that an entry's name can be any bytes, with or without the
// UTF-8 flag (general purpose bit 11), as Windows' own zip tools write it ("made by" MS-DOS), and
// its attributes any the maker's system has.
struct EntradaZip {
    std::string nome;  // bytes as stored
    bool utf8;
    std::string dados;
    unsigned feitoPor = 20;       // high byte: the maker's system (0 MS-DOS, 3 Unix)
    std::uint32_t atributos = 0;  // MS-DOS attributes, or a Unix mode in the high half
};

std::string zipGuardado(const std::vector<EntradaZip>& entradas) {
    auto crc32 = [](const std::string& d) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : d) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    auto u16 = [](std::string& o, unsigned v) { o += static_cast<char>(v & 0xFF), o += static_cast<char>((v >> 8) & 0xFF); };
    auto u32 = [&](std::string& o, std::uint32_t v) { u16(o, v & 0xFFFF), u16(o, v >> 16); };
    std::string zip, central;
    for (const auto& e : entradas) {
        const std::uint32_t deslocamento = static_cast<std::uint32_t>(zip.size()), crc = crc32(e.dados);
        const unsigned flags = e.utf8 ? 0x0800 : 0;
        const auto tamanho = static_cast<std::uint32_t>(e.dados.size());
        u32(zip, 0x04034b50), u16(zip, 20), u16(zip, flags), u16(zip, 0), u16(zip, 0), u16(zip, 0x5B21);
        u32(zip, crc), u32(zip, tamanho), u32(zip, tamanho), u16(zip, static_cast<unsigned>(e.nome.size())), u16(zip, 0);
        zip += e.nome + e.dados;
        u32(central, 0x02014b50), u16(central, e.feitoPor), u16(central, 20), u16(central, flags), u16(central, 0);
        u16(central, 0), u16(central, 0x5B21), u32(central, crc), u32(central, tamanho), u32(central, tamanho);
        u16(central, static_cast<unsigned>(e.nome.size())), u16(central, 0), u16(central, 0), u16(central, 0);
        u16(central, 0), u32(central, e.atributos), u32(central, deslocamento);
        central += e.nome;
    }
    const auto inicioCentral = static_cast<std::uint32_t>(zip.size());
    zip += central;
    u32(zip, 0x06054b50), u16(zip, 0), u16(zip, 0), u16(zip, static_cast<unsigned>(entradas.size()));
    u16(zip, static_cast<unsigned>(entradas.size())), u32(zip, static_cast<std::uint32_t>(central.size()));
    u32(zip, inicioCentral), u16(zip, 0);
    return zip;
}

// Inputs the fuzzer found (fuzz/fuzz_archive), kept beside this file.
fs::path achadoDoFuzzer(const std::string& nome) {
    return fs::path(TREVALO_SOURCE_DIR) / "tests" / "acquire" / "fuzz-findings" / nome;
}

TEST_F(ArchiveTest, AnEntryShorterThanItsDeclaredSizeCountsItsWholeSizeAgainstTheReserve) {
    // Zip entries that declare 600 KiB and hold less: the extractor ends the file at its declared
    // size when it closes it, which a Windows drive then holds in full. Only 256 KiB are free
    // above the reserve: the extraction stops before it writes anything.
    const char* achados[] = {
        "zip-entry-longer-than-its-data.zip",     // 14 KiB of data, then the data ends
        "zip-entry-broken-inside-its-data.zip",   // the data breaks off with an error
    };
    for (const char* achado : achados) {
        SCOPED_TRACE(achado);
        fs::copy_file(achadoDoFuzzer(achado), dados("banco.zip"), fs::copy_options::overwrite_existing);
        sim().files().simulateDriveC(20 * MiB, 2 * MiB + 256 * KiB);
        try {
            extrairArquivo("C:\\Reruzire\\Dados\\banco.zip", "C:\\Reruzire\\Dados");
            ADD_FAILURE() << "the extraction ate into the reserve";
        } catch (const ArchiveError& e) {
            EXPECT_THAT(e.what(), HasSubstr("Espaço insuficiente no disco de C:\\Reruzire\\Dados"));
        }
        EXPECT_EQ(conteudoDoDrive(), (std::vector<std::string>{"Reruzire", "Reruzire/Dados", "Reruzire/Dados/banco.zip"}));
        EXPECT_GE(sim().files().diskSpace("C:\\Reruzire\\Dados").available, 2 * MiB);
    }
}

// Names as Windows' own zip tools write them: no UTF-8 flag, the bytes in the OEM code page of
// the Windows that made the archive (850 on a Brazilian one), read in this machine's; flagged
// names stay UTF-8.
TEST_F(ArchiveTest, ZipNamesWithoutTheUtf8FlagAreInTheOemCodePage) {
    writeFile(arquivo("oem.zip"), zipGuardado({
                                      {"Cont\xA0" "bil.db", false, "banco"},                    // 850: á
                                      {"Relat\xA2rios/Balan\x87o.txt", false, "balanço"},        // ó, ç
                                      {"Ol\xC3\xA1 Mundo.txt", true, "utf8"},                    // flagged UTF-8
                                  }));
    extrairArquivo("C:\\Reruzire\\Dados\\oem.zip", "C:\\Reruzire\\Dados");
    EXPECT_EQ(readFile(dados("Contábil.db")), "banco");
    EXPECT_EQ(readFile(dados("Relatórios/Balanço.txt")), "balanço");
    EXPECT_EQ(readFile(dados("Olá Mundo.txt")), "utf8");

    // The page is the machine's, not a constant: 0xC6 is 'ã' in 850 and '╞' in 437 (the letters
    // above are the same in both). On Windows the library asks the system's page itself.
#ifndef _WIN32
    {
        writeFile(arquivo("oem850.zip"), zipGuardado({{"Configura\x87\xC6o.ini", false, "850"}}));
        extrairArquivo("C:\\Reruzire\\Dados\\oem850.zip", "C:\\Reruzire\\Dados");
        EXPECT_EQ(readFile(dados("Configuração.ini")), "850");
        sim().setOemCodePage(437);
        writeFile(arquivo("oem437.zip"), zipGuardado({{"x\xC6.txt", false, "437"}}));
        extrairArquivo("C:\\Reruzire\\Dados\\oem437.zip", "C:\\Reruzire\\Dados");
        EXPECT_EQ(readFile(dados("x╞.txt")), "437");
    }
#endif
}

// Names that Windows cannot hold fail the extraction with a message that names the entry, like
// an entry that would leave the folder, and nothing of them is written.
TEST_F(ArchiveTest, EntryNamesWindowsCannotHoldFailTheExtraction) {
    // A device name is one whatever follows its first dot: "CON.tar.gz" opens the console too.
    const std::vector<std::string> nomes = {"CON",         "nul.db", "Com1.txt", "LPT9",     "aux .txt",
                                            "dados/PRN.x", "banco.", "banco ",   "a/b./c.db", "CON.tar.gz"};
    for (const auto& nome : nomes) {
        fs::remove(arquivo("r.zip"));
        writeFile(arquivo("r.zip"), zipGuardado({{"ok.txt", false, "ok"}, {nome, false, "x"}}));
        try {
            extrairArquivo("C:\\Reruzire\\Dados\\r.zip", "C:\\Reruzire\\Dados");
            ADD_FAILURE() << nome << " was extracted";
        } catch (const ArchiveError& e) {
            EXPECT_THAT(e.what(), HasSubstr("A entrada '" + nome + "' do arquivo tem um nome que o Windows não aceita"))
                << nome;
        }
    }
    // Names that only look like them are fine.
    writeFile(arquivo("bons.zip"), zipGuardado({{"CONTABIL.db", false, "1"},
                                                 {"com10.txt", false, "2"},
                                                 {"nulo.db", false, "3"},
                                                 {".config", false, "4"},
                                                 {"console.log", false, "5"}}));
    extrairArquivo("C:\\Reruzire\\Dados\\bons.zip", "C:\\Reruzire\\Dados");
    for (const char* n : {"CONTABIL.db", "com10.txt", "nulo.db", ".config", "console.log"})
        EXPECT_TRUE(fs::exists(dados(n))) << n;
}

// The permissions an archive carries are not kept: a folder made without them on a Unix, or a file
// marked read-only on the Windows that made the zip, would leave data that neither this program nor
// the accounting product could list, write or remove (on Windows a read-only database). Every
// folder comes out open to its owner, every file readable and writable.
TEST_F(ArchiveTest, TheArchivesPermissionsDoNotLockTheData) {
    constexpr unsigned UNIX = (3u << 8) | 20;
    constexpr std::uint32_t SO_LEITURA = 0x01, PASTA = 0x10;
    writeFile(arquivo("modos.zip"),
              zipGuardado({
                  {"Fechada/", false, "", UNIX, 0040000u << 16},                // d---------
                  {"Fechada/banco.db", false, "dados", UNIX, 0100444u << 16},   // r--r--r--
                  {"Leitura/", false, "", UNIX, 0040500u << 16},                // dr-x------
                  {"Leitura/nada.txt", false, "x", UNIX, 0100000u << 16},       // ----------
                  {"Dos/", false, "", 20, PASTA | SO_LEITURA},
                  {"Dos/config.ini", false, "ini", 20, SO_LEITURA},
              }));
    extrairArquivo("C:\\Reruzire\\Dados\\modos.zip", "C:\\Reruzire\\Dados");

    using P = fs::perms;
    for (const char* pasta : {"Fechada", "Leitura", "Dos"}) {
        const auto p = fs::status(dados(pasta)).permissions();
        EXPECT_TRUE((p & P::owner_all) == P::owner_all) << pasta << ": " << std::oct << static_cast<unsigned>(p);
    }
    for (const char* nome : {"Fechada/banco.db", "Leitura/nada.txt", "Dos/config.ini"}) {
        const auto p = fs::status(dados(nome)).permissions();
        const auto rw = P::owner_read | P::owner_write;
        EXPECT_TRUE((p & rw) == rw) << nome << ": " << std::oct << static_cast<unsigned>(p);
    }
    EXPECT_EQ(readFile(dados("Fechada/banco.db")), "dados");
    EXPECT_EQ(readFile(dados("Dos/config.ini")), "ini");
    for (const char* pasta : {"Fechada", "Leitura", "Dos"}) {
        std::error_code ec;
        fs::remove_all(dados(pasta), ec);
        EXPECT_FALSE(ec) << pasta << ": " << ec.message();
    }
}

// The database file just downloaded is held by the antivirus for a while, with a sharing
// violation or with access denied (a scanner gives both): extraction waits for it, within a
// bound, then fails naming the file and the likely cause. A folder this user may not read in is
// refused for good and fails after the bound, saying so.
TEST_F(ArchiveTest, AnArchiveHeldByTheAntivirusIsOpenedOnceItLetsGoOrFailsWithItsCause) {
    const std::string zip = "C:\\Reruzire\\Dados\\banco.zip";
    struct Caso {
        unsigned long codigo;
        bool negadoDeVez;  // the folder refused for good, not the file held past the bound
        std::vector<std::string> causa;
    };
    const std::vector<Caso> casos = {
        {32, false, {"Não foi possível abrir 'C:\\Reruzire\\Dados\\banco.zip' para descompactar",
                     "provavelmente o antivírus"}},
        {5, true, {"Não foi possível abrir 'C:\\Reruzire\\Dados\\banco.zip' para descompactar: "
                   "CreateFileW falhou com o código 5",
                   "O Windows negou o acesso ao arquivo 'C:\\Reruzire\\Dados\\banco.zip' durante "
                   "60 segundos: este usuário pode não ter permissão nessa pasta"}},
    };
    writeFile(arquivo("banco.zip"), zipGuardado({{"banco.db", false, "dados"}}));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.codigo);
        sim().files().holdFile(zip, 12, c.codigo);
        const double antes = clock().now();
        extrairArquivo(zip, "C:\\Reruzire\\Dados");
        EXPECT_EQ(readFile(dados("banco.db")), "dados");
        EXPECT_GE(clock().now() - antes, 12.0);
        EXPECT_LE(clock().now() - antes, 14.5);

        fs::remove(dados("banco.db"));
        if (c.negadoDeVez)
            sim().files().denyAccess("C:\\Reruzire\\Dados");
        else
            sim().files().holdFile(zip, 3600, c.codigo);
        const double inicio = clock().now();
        try {
            extrairArquivo(zip, "C:\\Reruzire\\Dados");
            ADD_FAILURE() << "a file held past the bound, or refused for good, must fail";
        } catch (const ArchiveError& e) {
            for (const auto& trecho : c.causa) EXPECT_THAT(e.what(), HasSubstr(trecho));
        }
        EXPECT_GE(clock().now() - inicio, 60.0);
        EXPECT_LE(clock().now() - inicio, 62.5);
        EXPECT_FALSE(fs::exists(dados("banco.db")));
    }
}

TEST_F(ArchiveTest, ZipAnd7zMadeByTheSystemsTools) {
    const fs::path fonte = root_.path() / "fonte";
    writeFile(fonte / "BANCO.FDB", std::string(100000, 'b'));
    writeFile(fonte / "pasta/leia me.txt", "olá");
    ASSERT_EQ(executar({"/usr/bin/env", "-C", fonte.string(), "/usr/bin/zip", "-q", "-r",
                        arquivo("a.zip").string(), "."}),
              0);
    ASSERT_EQ(executar({"/usr/bin/env", "-C", fonte.string(), "/usr/bin/7z", "a", "-bd", arquivo("b.7z").string(), "."}),
              0);

    for (const char* nome : {"a.zip", "b.7z"}) {
        fs::remove_all(dados("BANCO.FDB"));
        fs::remove_all(dados("pasta"));
        extrairArquivo(std::string("C:\\Reruzire\\Dados\\") + nome, "C:\\Reruzire\\Dados");
        EXPECT_EQ(readFile(dados("BANCO.FDB")), std::string(100000, 'b')) << nome;
        EXPECT_EQ(readFile(dados("pasta/leia me.txt")), "olá") << nome;
    }
}

struct ArquivoEsperado {
    std::string nome;
    std::size_t tamanho;
    std::uint32_t crc32;  // as the archive records it (`7z l -slt`): the content, not only its size
};
struct CasoRar {
    const char* arquivo;
    std::vector<ArquivoEsperado> esperado;
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoRar& c, std::ostream* os) { *os << c.arquivo; }

class RarTest : public ArchiveTest, public ::testing::WithParamInterface<CasoRar> {};

TEST_P(RarTest, ExtractsTheFixture) {
    const fs::path fixture = pastaDeFixturesRar() / GetParam().arquivo;
    if (!fs::exists(fixture)) GTEST_SKIP() << "extra RAR fixture not present: " << fixture.string();
    fs::copy_file(fixture, arquivo("banco.rar"));
    extrairArquivo("C:\\Reruzire\\Dados\\banco.rar", "C:\\Reruzire\\Dados");
    for (const auto& e : GetParam().esperado) {
        ASSERT_TRUE(fs::exists(dados(e.nome))) << e.nome;
        const std::string conteudo = readFile(dados(e.nome));
        EXPECT_EQ(conteudo.size(), e.tamanho) << e.nome;
        EXPECT_EQ(rar5::crc32(conteudo), e.crc32) << e.nome;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RarTest,
    ::testing::Values(CasoRar{"rar.rar", {{"test.txt", 20, 0xBEC8A242}, {"testdir/test.txt", 20, 0xBEC8A242}}},
                      CasoRar{"rar_compress_normal.rar",
                              {{"LibarchiveAddingTest.html", 20111, 0x5E05A663},
                               {"testdir/LibarchiveAddingTest.html", 20111, 0x5E05A663},
                               {"testdir/test.txt", 20, 0xBEC8A242}}},
                      CasoRar{"rar5_stored.rar", {{"helloworld.txt", 29, 0x95A043B4}}},
                      CasoRar{"rar5_compressed.rar", {{"test.bin", 1200, 0x7CCA70CD}}},
                      CasoRar{"rar5_multiple_files.rar",
                              {{"test1.bin", 4096, 0x7E13B2C6},
                               {"test2.bin", 4096, 0xF166AFCB},
                               {"test3.bin", 4096, 0x9FB123D9},
                               {"test4.bin", 4096, 0x10C43ED4}}}),
    [](const auto& info) {
        std::string n = info.param.arquivo;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST_F(ArchiveTest, StoredRar5MadeByTheTest) {
    const std::string binario = [] {
        std::string s(100000, '\0');
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 7919) % 251);
        return s;
    }();
    writeFile(arquivo("banco.rar"), rar5Armazenado({{"BANCO.FDB", binario},
                                                    {"pasta", "", true},
                                                    {"pasta/relatório de março.txt", "olá"},
                                                    {"vazio.txt", ""}}));
    extrairArquivo("C:\\Reruzire\\Dados\\banco.rar", "C:\\Reruzire\\Dados");
    EXPECT_EQ(readFile(dados("BANCO.FDB")), binario);
    EXPECT_EQ(readFile(dados("pasta/relatório de março.txt")), "olá");
    EXPECT_TRUE(fs::exists(dados("vazio.txt")));
    EXPECT_EQ(fs::file_size(dados("vazio.txt")), 0u);
}

TEST_F(ArchiveTest, StoredRar5WithAnEntryOutsideTheFolderFails) {
    writeFile(arquivo("fora.rar"), rar5Armazenado({{"ok.txt", "ok"}, {"../fora.txt", "x"}}));
    try {
        extrairArquivo("C:\\Reruzire\\Dados\\fora.rar", "C:\\Reruzire\\Dados");
        ADD_FAILURE() << "an entry outside the folder must fail the extraction";
    } catch (const ArchiveError& e) {
        EXPECT_THAT(e.what(), HasSubstr("sairia da pasta"));
    }
    EXPECT_FALSE(fs::exists(dados("..") / "fora.txt"));
}

struct CasoHostil {
    const char* nome;
    std::string programa;  // Python lines that write entries into `z`
    std::string mensagem;  // a part of the failure's text
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoHostil& c, std::ostream* os) { *os << c.nome; }

class HostilTest : public ArchiveTest, public ::testing::WithParamInterface<CasoHostil> {};

TEST_P(HostilTest, FailsWithoutWritingOutsideTheFolder) {
#ifdef _WIN32
    // Wine makes no real link of an archive's link entry, so there is no link to write through.
    if (underWine() && std::string(GetParam().nome) == "writeThroughALinkPointingDown")
        GTEST_SKIP() << "under Wine the link extracted from the archive is no link; not yet seen on a real Windows";
#endif
    python(GetParam().programa, arquivo("h.zip"));
    const auto antes = conteudoDoDrive();

    try {
        extrairArquivo("C:\\Reruzire\\Dados\\h.zip", "C:\\Reruzire\\Dados");
        ADD_FAILURE() << "a hostile entry must fail the extraction";
    } catch (const ArchiveError& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().mensagem));
    }
    // Only entries inside the folder may have appeared.
    for (const auto& c : conteudoDoDrive())
        if (std::find(antes.begin(), antes.end(), c) == antes.end()) {
            EXPECT_EQ(c.rfind("Reruzire/Dados/", 0), 0u) << c;
        }
    EXPECT_FALSE(fs::exists(root_.path() / "fora.txt"));
    EXPECT_FALSE(fs::exists("/tmp/trevalo-fora.txt"));
    // No link left in the folder leads out of it.
    const fs::path pasta = fs::canonical(dados());
    for (const auto& e : fs::recursive_directory_iterator(pasta))
        if (e.is_symlink()) {
            const auto destino = fs::weakly_canonical(e.path()).generic_string();
            EXPECT_TRUE(destino == pasta.generic_string() || destino.rfind(pasta.generic_string() + "/", 0) == 0)
                << e.path() << " -> " << destino;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Entradas, HostilTest,
    ::testing::Values(
        CasoHostil{"parentFolder", "z.writestr('ok.txt','ok')\nz.writestr('../fora.txt','x')", "sairia da pasta"},
        CasoHostil{"deepParentFolder", "z.writestr('a/b/../../../fora.txt','x')", "sairia da pasta"},
        CasoHostil{"backslashParent", "z.writestr('..\\\\fora.txt','x')", "sairia da pasta"},
        CasoHostil{"absolutePath", "z.writestr('/tmp/trevalo-fora.txt','x')", "sairia da pasta"},
        CasoHostil{"driveLetter", "z.writestr('C:/fora.txt','x')", "sairia da pasta"},
        CasoHostil{"linkOutside",
                   "i=zipfile.ZipInfo('link')\ni.create_system=3\ni.external_attr=(0o120777<<16)\n"
                   "z.writestr(i,'../../..')",
                   "aponta para fora"},
        CasoHostil{"absoluteLink",
                   "i=zipfile.ZipInfo('link')\ni.create_system=3\ni.external_attr=(0o120777<<16)\n"
                   "z.writestr(i,'/etc')",
                   "aponta para fora"},
        CasoHostil{"linkChainOutOfTheFolder",
                   "i=zipfile.ZipInfo('sub/l1')\ni.create_system=3\ni.external_attr=(0o120777<<16)\n"
                   "z.writestr(i,'..')\n"
                   "i=zipfile.ZipInfo('l2')\ni.create_system=3\ni.external_attr=(0o120777<<16)\n"
                   "z.writestr(i,'sub/l1/..')",
                   "aponta para fora"},
        CasoHostil{"linkToItsOwnFolderParent",
                   "i=zipfile.ZipInfo('a/b/l')\ni.create_system=3\ni.external_attr=(0o120777<<16)\n"
                   "z.writestr(i,'../x')",
                   "aponta para fora"},
        // A link to its own folder's parent is refused as a link, before anything is written
        // through it.
        CasoHostil{"writeThroughALinkInside",
                   "i=zipfile.ZipInfo('sub/link')\ni.create_system=3\ni.external_attr=(0o120777<<16)\n"
                   "z.writestr(i,'..')\nz.writestr('sub/link/ok.txt','x')",
                   "O link '..' do arquivo aponta para fora da pasta de destino."},
        // A link that points down is kept, but no entry is written through it: the entry would land
        // elsewhere than its own path says.
        CasoHostil{"writeThroughALinkPointingDown",
                   "z.writestr('sub/a.txt','a')\n"
                   "i=zipfile.ZipInfo('link')\ni.create_system=3\ni.external_attr=(0o120777<<16)\n"
                   "z.writestr(i,'sub')\nz.writestr('link/ok.txt','x')",
                   "Cannot extract through symlink"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ArchiveTest, LinkInsideTheFolderIsKept) {
#ifdef _WIN32
    if (underWine()) GTEST_SKIP() << "under Wine the link extracted from the archive reads empty; not yet seen on a real Windows";
#endif
    python("z.writestr('dados/a.txt','a')\n"
           "i=zipfile.ZipInfo('dados/b')\ni.create_system=3\ni.external_attr=(0o120777<<16)\nz.writestr(i,'a.txt')",
           arquivo("l.zip"));
    extrairArquivo("C:\\Reruzire\\Dados\\l.zip", "C:\\Reruzire\\Dados");
    EXPECT_EQ(readFile(dados("dados/b")), "a");
}

// A zip of some 50 KB that expands to 48 MB, on drives of both kinds: the reserve is a tenth of a
// small drive and 1 GiB of a large one. An extraction that would eat into it stops and takes
// back what it wrote; the folder's other content stays.

struct CasoDeDrive {
    const char* nome;
    std::uint64_t total, livre;
    bool cabe;
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoDeDrive& c, std::ostream* os) { *os << c.nome; }

class DriveTest : public ArchiveTest, public ::testing::WithParamInterface<CasoDeDrive> {};

TEST_P(DriveTest, ExtractionKeepsTheDrivesReserveFree) {
    writeFile(dados("antigo.txt"), "do cliente");
    python("z.writestr('leia.txt','oi')\n"
           "z.writestr('grande/zeros.bin', bytes(48<<20), compress_type=zipfile.ZIP_DEFLATED)\n"
           "z.writestr('depois.txt','fim')",
           arquivo("bomba.zip"));
    ASSERT_LT(fs::file_size(arquivo("bomba.zip")), MiB);
    const auto& c = GetParam();
    sim().files().simulateDriveC(c.total, c.livre);

    if (c.cabe) {
        extrairArquivo("C:\\Reruzire\\Dados\\bomba.zip", "C:\\Reruzire\\Dados");
        EXPECT_EQ(fs::file_size(dados("grande/zeros.bin")), 48 * MiB);
        EXPECT_EQ(readFile(dados("depois.txt")), "fim");
        return;
    }
    try {
        extrairArquivo("C:\\Reruzire\\Dados\\bomba.zip", "C:\\Reruzire\\Dados");
        ADD_FAILURE() << "the extraction filled the reserve";
    } catch (const ArchiveError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Espaço insuficiente no disco de C:\\Reruzire\\Dados para descompactar "
                                        "C:\\Reruzire\\Dados\\bomba.zip: são necessários pelo menos 49 MB"));
    }
    std::vector<std::string> restou;
    for (const auto& e : fs::recursive_directory_iterator(dados())) restou.push_back(fs::relative(e.path(), dados()).string());
    std::sort(restou.begin(), restou.end());
    EXPECT_EQ(restou, (std::vector<std::string>{"antigo.txt", "bomba.zip"}));
}

INSTANTIATE_TEST_SUITE_P(
    Drives, DriveTest,
    ::testing::Values(CasoDeDrive{"smallDriveKeepsATenth", 2000 * MiB, 230 * MiB, false},
                      CasoDeDrive{"smallDriveWithRoom", 2000 * MiB, 260 * MiB, true},
                      CasoDeDrive{"largeDriveKeepsOneGiB", 500 * GiB, GiB + 40 * MiB, false},
                      CasoDeDrive{"largeDriveWithRoom", 500 * GiB, GiB + 60 * MiB, true}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ArchiveTest, WhatIsNoArchiveFails) {
    writeFile(arquivo("copia.vrb"), "um backup que não é arquivo compactado");
    EXPECT_THROW(extrairArquivo("C:\\Reruzire\\Dados\\copia.vrb", "C:\\Reruzire\\Dados"), ArchiveError);
    // A zip cut short.
    python("z.writestr('a.txt','a'*100000)", arquivo("c.zip"));
    fs::resize_file(arquivo("c.zip"), 5000);
    EXPECT_THROW(extrairArquivo("C:\\Reruzire\\Dados\\c.zip", "C:\\Reruzire\\Dados"), ArchiveError);
}

}  // namespace
}  // namespace trevalo::test
