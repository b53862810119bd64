// Files on local and UNC paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Win32TestSupport.h"
#include "platform/FileInUse.h"

namespace trevalo::test {
namespace {

namespace fs = std::filesystem;

// Checks the machine's FileSystem against real files in a temporary folder. The tests prepare a
// state with std::filesystem or raw Win32 handles and examine it through files(), or act through
// files() and examine the disk directly, so that the code under test does not vouch for itself.
// Failures count as results too: the tests look at the exception type and at the call name, system
// code or text it carries. UncPathTest builds on the same fixture and repeats existence and
// listing on a network path, for which it first makes a share.
class FileSystemTest : public Win32MachineTest {
protected:
    platform::FileSystem& files() { return machine().files(); }
    TempFolder pasta;
};

TEST_F(FileSystemTest, CreatesEveryMissingFolderWhateverTheSlashes) {
    // Mixed separators, accents and a space, with three levels missing: one call has to make
    // Reruzire, then Atualização, then Sub pasta.
    const std::string alvo = pasta.windows("Reruzire/Atualização\\Sub pasta");
    files().createDirectories(alvo);
    // Looked up through wide literals, so a wrong UTF-8 conversion cannot pass by being wrong in
    // the same way on both sides.
    EXPECT_TRUE(fs::is_directory(pasta.path() / L"Reruzire" / L"Atualização" / L"Sub pasta"));
    EXPECT_TRUE(files().isDirectory(alvo));
    EXPECT_NO_THROW(files().createDirectories(alvo)) << "uma pasta que já existe não é falha";
}

TEST_F(FileSystemTest, AFileInTheWayIsAFailureOfTheCall) {
    fs::create_directories(pasta.path() / "Reruzire");
    writeBytes(pasta.path() / "Reruzire" / "Atualiza", "arquivo");
    // The file is the last component of the first target and stands in the middle of the second,
    // so the creation is blocked at two different points.
    for (const std::string& alvo : {pasta.windows("Reruzire\\Atualiza"), pasta.windows("Reruzire\\Atualiza\\Mais")}) {
        try {
            files().createDirectories(alvo);
            FAIL() << "esperava WindowsCallError para " << alvo;
        } catch (const WindowsCallError& e) {
            EXPECT_EQ(e.call(), "CreateDirectoryW");
            EXPECT_TRUE(e.code() == ERROR_ALREADY_EXISTS || e.code() == ERROR_PATH_NOT_FOUND ||
                        e.code() == ERROR_DIRECTORY)
                << e.what();
        }
    }
}

TEST_F(FileSystemTest, ExistenceTestsNeverFail) {
    writeBytes(pasta.path() / "Instala.exe", "MZ");
    struct Caso {
        std::string caminho;
        bool existe, pasta;
    };
    // Existence and being a folder are separate answers: the file gives true and false, the folder
    // true and true. A missing path, the empty one, an unreachable host and illegal characters
    // must all give false twice instead of throwing.
    const std::vector<Caso> casos = {
        {pasta.windows("Instala.exe"), true, false},
        {pasta.windows(), true, true},
        {pasta.windows("NaoExiste.exe"), false, false},
        {pasta.windows("Nao\\Existe\\Nada"), false, false},
        {"", false, false},
        {"\\\\host-que-nao-existe\\Atualiza\\Instala.exe", false, false},
        {"C:\\<>|invalido", false, false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(files().exists(c.caminho), c.existe) << c.caminho;
        EXPECT_EQ(files().isDirectory(c.caminho), c.pasta) << c.caminho;
    }
}

TEST_F(FileSystemTest, ListsFilesAndFoldersWithoutTheDotEntries) {
    writeBytes(pasta.path() / "Instala.exe", "MZ");
    writeBytes(pasta.path() / L"Atualização_01.exe", "MZ");
    fs::create_directories(pasta.path() / "Pasta");
    auto nomes = files().list(pasta.windows());
    // The system promises no order for a listing, so the names are sorted before they are
    // compared.
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"Atualização_01.exe", "Instala.exe", "Pasta"}));
    // Even an empty folder is enumerated with "." and "..", so an empty result shows that both are
    // dropped and that having no entries is not a failure.
    EXPECT_TRUE(files().list(pasta.windows("Pasta")).empty());
}

TEST_F(FileSystemTest, ListingWhatIsNoFolderFails) {
    writeBytes(pasta.path() / "arquivo.txt", "x");
    // Neither a missing folder nor a plain file may come back as an empty list, which would look
    // the same as an empty folder.
    for (const std::string& alvo : {pasta.windows("NaoExiste"), pasta.windows("arquivo.txt")}) {
        try {
            files().list(alvo);
            FAIL() << "esperava WindowsCallError para " << alvo;
        } catch (const WindowsCallError& e) {
            EXPECT_EQ(e.call(), "FindFirstFileExW") << e.what();
            EXPECT_NE(std::string(e.what()).find("falhou com o código"), std::string::npos);
        }
    }
}

TEST_F(FileSystemTest, DiskSpaceOfAFolderAndOfOneStillToBeCreated) {
    const auto drive = files().diskSpace(pasta.windows());
    EXPECT_GT(drive.total, 0u);
    EXPECT_GT(drive.available, 0u);
    EXPECT_LE(drive.available, drive.total);
    // A folder that does not exist yet is measured at its nearest existing parent: the same drive.
    const auto ainda = files().diskSpace(pasta.windows("Reruzire\\Dados\\Sub"));
    // Only the total is compared: the free space can change between the two calls as other
    // programs write.
    EXPECT_EQ(ainda.total, drive.total);
    // The climb to an existing parent has an end: with no drive Q: there is nothing to measure,
    // and the call fails. The machine must have no such drive.
    EXPECT_THROW(files().diskSpace("Q:\\nenhum\\drive"), WindowsCallError);
}

// The opens and renames that an antivirus's hold can refuse keep the system's code, which the
// bounded retry goes by: a file opened elsewhere without sharing is a sharing violation, the
// replace of a program that is open is refused with a code the retry takes (access denied on
// Windows), and a folder opened as a file is a real access denial.
TEST_F(FileSystemTest, RefusalsThatAHoldCanCauseKeepTheirCode) {
    const std::string arquivo = pasta.windows("parcial.instalador");
    const std::string instalador = pasta.windows("Instala.exe");
    // Share mode 0 refuses every other open while this handle lives, even from the same process,
    // so both opens below meet a sharing violation.
    platform::win32::UniqueHandle retido(CreateFileW(platform::win32::toUtf16(arquivo).c_str(), GENERIC_READ | GENERIC_WRITE,
                                                     0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(retido);
    // Gives the code of the WindowsCallError, or 0 when the call succeeds, which matches none of
    // the expected codes. Another exception type passes through and fails the test.
    const auto codigoDe = [](const std::function<void()>& f) -> unsigned long {
        try {
            f();
        } catch (const WindowsCallError& e) {
            return e.code();
        }
        return 0;
    };
    EXPECT_EQ(codigoDe([&] { files().openForWriting(arquivo, false, 0); }), static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(codigoDe([&] { files().checkReadable(arquivo); }), static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
    // Released before the replace: still held, the source itself would cause the refusal, and the
    // open target would not be what is tested.
    retido.reset();

    // An Instala.exe that is open (for reading, as a running program's file is) when the fresh
    // download replaces it.
    files().openForWriting(instalador, false, 0)->close();
    // Sharing for reading but not for deletion is what keeps the file from being replaced while
    // this handle is open.
    platform::win32::UniqueHandle aberto(CreateFileW(platform::win32::toUtf16(instalador).c_str(), GENERIC_READ,
                                                     FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(aberto);
    // The refusal must leave the source in place, because the same replace is repeated below once
    // the handle is closed.
    const unsigned long substituir = codigoDe([&] { files().replaceFile(arquivo, instalador); });
    EXPECT_TRUE(platform::ehRetencaoPossivel(substituir)) << substituir;
    aberto.reset();
    files().replaceFile(arquivo, instalador);
    EXPECT_FALSE(files().exists(arquivo));

    // A folder where a file should be: refused for good with access denied.
    files().createDirectories(pasta.windows("pasta"));
    EXPECT_EQ(codigoDe([&] { files().openForWriting(pasta.windows("pasta"), false, 0); }),
              static_cast<unsigned long>(ERROR_ACCESS_DENIED));

    // What the open gives when it works: a file written whole, then added to.
    auto f = files().openForWriting(arquivo, false, 0);
    f->write("abc", 3);
    f->close();
    // With true as second argument the content stays and the new bytes follow it: "abc" and then
    // "de" read back as "abcde".
    f = files().openForWriting(arquivo, true, 4);
    f->write("de", 2);
    f->close();
    EXPECT_EQ(readUtf8(pasta.path() / "parcial.instalador"), "abcde");
    try {
        files().openForWriting(pasta.windows("nao-existe\\x.bin"), false, 0);
        ADD_FAILURE() << "esperava IoError";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), ("Não foi possível criar o arquivo '" + pasta.windows("nao-existe\\x.bin") +
                                "': a pasta não existe.").c_str());
    }
}

TEST_F(FileSystemTest, NativeIsThePathItself) {
    EXPECT_EQ(files().native(pasta.windows("Instala.exe")), pasta.path() / "Instala.exe");
    EXPECT_THROW(files().native(""), NotFoundError);
}

// Wine maps "\\host\share" onto $WINEPREFIX/dosdevices/unc/host/share: a share of a host of the
// network as the program sees it.
class UncPathTest : public FileSystemTest {
protected:
    void SetUp() override {
        FileSystemTest::SetUp();
        wchar_t prefixo[1024]{};
        if (!underWine() || GetEnvironmentVariableW(L"WINEPREFIX", prefixo, 1024) == 0)
            GTEST_SKIP() << "precisa do Wine com WINEPREFIX (um compartilhamento de teste)";
        std::wstring unix = prefixo;
        // WINEPREFIX is a Unix path and Wine's drive Z: stands for the root, so /tmp/prefixo
        // becomes Z:\tmp\prefixo.
        std::replace(unix.begin(), unix.end(), L'/', L'\\');
        share_ = fs::path(L"Z:" + unix) / L"dosdevices" / L"unc" / host_ / L"Atualiza";
        fs::create_directories(share_);
        writeBytes(share_ / "Instala.exe", "MZ");
        writeBytes(share_ / L"Atualização_02.exe", "MZ");
    }
    // GoogleTest runs this even when SetUp skipped; share_ is then still empty and nothing is
    // removed. Otherwise the whole host folder goes, not just the share in it.
    void TearDown() override {
        std::error_code ec;
        if (!share_.empty()) fs::remove_all(share_.parent_path(), ec);
        FileSystemTest::TearDown();
    }
    // The process id keeps two runs in one prefix from using, or removing, each other's host
    // folder.
    const std::wstring host_ = L"trevalo-lan-" + std::to_wstring(GetCurrentProcessId());
    std::string unc(const std::string& resto) { return "\\\\" + platform::win32::toUtf8(host_) + resto; }
    fs::path share_;
};

TEST_F(UncPathTest, ExistenceAndListingOfAShare) {
    EXPECT_TRUE(files().exists(unc("\\Atualiza\\Instala.exe")));
    EXPECT_TRUE(files().isDirectory(unc("\\Atualiza")));
    EXPECT_FALSE(files().exists(unc("\\Atualiza\\Outro.exe")));
    // Here the share is missing on a host that exists; in the line before, only the file is
    // missing.
    EXPECT_FALSE(files().exists(unc("\\Outro\\Instala.exe")));
    auto nomes = files().list(unc("\\Atualiza"));
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"Atualização_02.exe", "Instala.exe"}));
    EXPECT_THROW(files().list(unc("\\Outro")), WindowsCallError);
}

}  // namespace
}  // namespace trevalo::test
