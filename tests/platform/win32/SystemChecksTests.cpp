// The system checks on the real machine: the .NET Framework 3.5 registry test, and its
// enablement through a DISM stand-in in the machine's system folder (a folder of the test), while
// another copy lies beside the test executable, where the search for the command "DISM" would
// find it first.
#include <gtest/gtest.h>

#include <memory>

#include "Win32TestSupport.h"
#include "run/Channel.h"
#include "platform/Utf8Path.h"
#include "system/DotNetFramework.h"

namespace trevalo::test {
namespace {

using platform::win32::toUtf16;

// Every access below asks for the 64-bit view, so a 32-bit build of the tests would reach this
// same key and not its WOW6432Node copy.
constexpr const wchar_t* CHAVE_NET35 = L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5";

// Changes the framework's real setup key, so only inside Wine's own prefix; the key is put back
// as it was.
class NetFrameworkCheckTest : public Win32MachineTest {
protected:
    void SetUp() override {
        Win32MachineTest::SetUp();
        if (!underWine()) GTEST_SKIP() << "muda a chave real do .NET Framework: só no prefixo do Wine";
        HKEY k = nullptr;
        existia_ = RegOpenKeyExW(HKEY_LOCAL_MACHINE, CHAVE_NET35, 0, KEY_READ | KEY_WOW64_64KEY, &k) == ERROR_SUCCESS;
        if (k) RegCloseKey(k);
        if (existia_) {
            DWORD tamanho = sizeof antigo_;
            // The type filter makes this false both when "Install" is absent and when it is not a
            // DWORD, so antigo_ means something only when temAntigo_ is true.
            temAntigo_ =
                RegGetValueW(HKEY_LOCAL_MACHINE, CHAVE_NET35, L"Install", RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY,
                             nullptr, &antigo_, &tamanho) == ERROR_SUCCESS;
        }
    }
    void TearDown() override {
        // gtest runs TearDown even after SetUp has skipped. On Windows existia_ would then still
        // be false, and without this check the branch below would delete the real key.
        if (underWine()) {
            if (!existia_) {
                RegDeleteKeyExW(HKEY_LOCAL_MACHINE, CHAVE_NET35, KEY_WOW64_64KEY, 0);
            } else {
                platform::win32::UniqueRegKey k;
                RegOpenKeyExW(HKEY_LOCAL_MACHINE, CHAVE_NET35, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, k.put());
                if (temAntigo_)
                    RegSetValueExW(k.get(), L"Install", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&antigo_),
                                   sizeof antigo_);
                else
                    RegDeleteValueW(k.get(), L"Install");
            }
        }
        Win32MachineTest::TearDown();
    }
    // Leaves the key with "Install" of this type and bytes, or without the value, or absent.
    void chave(bool criar, DWORD tipo = REG_NONE, const void* dados = nullptr, DWORD tamanho = 0) {
        // Deleting first gives each case a fresh key, with nothing left of the previous case's
        // value or type.
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, CHAVE_NET35, KEY_WOW64_64KEY, 0);
        if (!criar) return;
        platform::win32::UniqueRegKey k;
        // An ASSERT in a helper returns only from the helper; the calling test goes on, with the
        // failure recorded.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, CHAVE_NET35, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                  nullptr, k.put(), nullptr),
                  ERROR_SUCCESS);
        // Without data the key stays but has no "Install", which is a different case from a
        // missing key.
        if (dados) RegSetValueExW(k.get(), L"Install", 0, tipo, static_cast<const BYTE*>(dados), tamanho);
    }

    bool existia_ = false, temAntigo_ = false;
    DWORD antigo_ = 0;
};

TEST_F(NetFrameworkCheckTest, OnlyTheNumberOneMeansInstalled) {
    // The 2 shows that a nonzero number is not enough, and the text "1" shows that the stored type
    // counts as well as the content.
    const DWORD um = 1, zero = 0, dois = 2;
    const wchar_t texto[] = L"1";
    chave(true, REG_DWORD, &um, sizeof um);
    EXPECT_TRUE(check_net_framework()) << "DWORD 1";
    chave(true, REG_DWORD, &zero, sizeof zero);
    EXPECT_FALSE(check_net_framework()) << "DWORD 0";
    chave(true, REG_DWORD, &dois, sizeof dois);
    EXPECT_FALSE(check_net_framework()) << "DWORD 2";
    chave(true, REG_SZ, texto, sizeof texto);
    EXPECT_FALSE(check_net_framework()) << "o texto \"1\"";
    chave(true);
    EXPECT_FALSE(check_net_framework()) << "sem o valor";
    chave(false);
    EXPECT_FALSE(check_net_framework()) << "sem a chave";
}

// The real machine with its system folder moved to a folder of the test, which holds the DISM
// stand-in: Wine runs its own module for a program of the real system folder whatever file lies
// there, and on Windows the real DISM would run. Another copy lies beside the test executable,
// where the search for the name "DISM" would find it first.
class MaquinaComOutraPastaDoSistema final : public platform::Machine {
public:
    // The real machine is held by reference, here and in processos_, so it has to outlive every
    // use of this object.
    MaquinaComOutraPastaDoSistema(platform::Machine& real, std::string pasta) : real_(real), processos_(real, pasta) {}
    platform::Clock& clock() override { return real_.clock(); }
    platform::Shell& shell() override { return real_.shell(); }
    platform::FileSystem& files() override { return real_.files(); }
    platform::Network& network() override { return real_.network(); }
    platform::Shares& shares() override { return real_.shares(); }
    platform::Registry& registry() override { return real_.registry(); }
    platform::Processes& processes() override { return processos_; }
    platform::Desktop& desktop() override { return real_.desktop(); }

private:
    // Only systemDirectory() gives a different answer. Names and runs still go to the real
    // machine, so a path built from that folder starts a real process, with its real output and
    // exit code.
    class Processos final : public platform::Processes {
    public:
        Processos(platform::Machine& real, std::string pasta) : real_(real), pasta_(std::move(pasta)) {}
        std::vector<std::string> runningNames() override { return real_.processes().runningNames(); }
        platform::ChildResult run(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::function<void(std::string_view)>& onOutput,
                                  double limitSeconds = 0) override {
            // The program is passed on unchanged: a caller giving a bare name would get the
            // system's normal search and not the test's folder.
            return real_.processes().run(program, arguments, onOutput, limitSeconds);
        }
        std::string systemDirectory() override { return pasta_; }

    private:
        platform::Machine& real_;
        std::string pasta_;
    };
    platform::Machine& real_;
    Processos processos_;
};

class DismTest : public Win32MachineTest {
protected:
    void SetUp() override {
        Win32MachineTest::SetUp();
        std::filesystem::copy_file(testBinDir() / "DISM.exe", sistema_.path() / "Dism.exe");
        maquina_ = std::make_unique<MaquinaComOutraPastaDoSistema>(machine(), sistema_.windows());
        // This replaces the machine that the base SetUp installed. It wraps that same machine, so
        // the base has to run first.
        platform::installMachine(maquina_.get());
        configure_ui_callbacks([this](const std::string& m) { eventos.push_back("log: " + m); },
                               [this](long long v, long long t) {
                                   eventos.push_back("progress: " + std::to_string(v) + "/" + std::to_string(t));
                               },
                               [this](const std::string& s) { eventos.push_back("status: " + s); });
    }
    void TearDown() override {
        // The callbacks capture this fixture, so they are replaced before it is destroyed.
        configure_ui_callbacks();
        SetEnvironmentVariableW(L"TREVALO_DISM_CODIGO", nullptr);
        SetEnvironmentVariableW(L"TREVALO_DISM_REGISTRO", nullptr);
        // The wrapper refers to the machine that the base TearDown destroys, so it must stop being
        // the installed one before that.
        platform::installMachine(nullptr);
        Win32MachineTest::TearDown();
    }
    std::vector<std::string> eventos;
    TempFolder sistema_;
    std::unique_ptr<MaquinaComOutraPastaDoSistema> maquina_;
};

TEST_F(DismTest, RunsFromTheSystemFolderNotWhereTheSearchForItsNameLooksFirst) {
    // Without the copy beside the executable a search by name could not go wrong, and the test
    // would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(testBinDir() / "DISM.exe"));  // the planted copy
    TempFolder pasta;
    const auto registro = pasta.path() / "dism-que-rodou.txt";
    SetEnvironmentVariableW(L"TREVALO_DISM_REGISTRO", registro.wstring().c_str());
    ativar_net_framework_dism();
    const std::wstring rodou = platform::win32::toUtf16(readUtf8(registro));
    const std::wstring esperado = (sistema_.path() / "Dism.exe").wstring();
    // Windows paths ignore case, so the comparison does too (the TRUE argument); a length of -1
    // means the text ends at its null.
    EXPECT_EQ(CompareStringOrdinal(rodou.c_str(), -1, esperado.c_str(), -1, TRUE), CSTR_EQUAL) << readUtf8(registro);
}

TEST_F(DismTest, TheRealSystemFolderIsWindowsOwn) {
    // machine() is still the real machine, not the wrapper installed in SetUp, so this asks
    // Windows for its own folder.
    const auto pasta = platform::caminhoUtf8(machine().processes().systemDirectory());
    EXPECT_TRUE(pasta.is_absolute()) << pasta.string();
    EXPECT_TRUE(std::filesystem::exists(pasta / "kernel32.dll")) << pasta.string();
}

TEST_F(DismTest, ItsCodePage850OutputBecomesLogLinesAndProgress) {
    ativar_net_framework_dism();
    // The list is compared whole, so an extra, missing or misplaced event fails. The lines with
    // 10% and 45% each give three events: log, progress and status. The line with 100% gives only
    // its log, and 100/100 is reported after the success message, once the command has ended well.
    const std::vector<std::string> esperado = {
        "log: Ativando o recurso do Windows .NET Framework 3.5. Esse processo pode levar alguns minutos...",
        "status: Ativando .NET Framework 3.5...",
        "progress: 0/100",
        "status: Ativando .NET Framework 3.5",
        "log: ",
        "log: Ferramenta de Gerenciamento e Manutenção de Imagens de Implantação",
        "log: Versão: 10.0.19041.1",
        "log: ",
        "log: Argumentos: /Online /Enable-Feature /FeatureName:NetFx3 /All",
        "log: Habilitando recurso(s)",
        "log: [==    10%    ]",
        "progress: 10/100",
        "status: .NET Framework: 10%",
        "log: [=====    45%    ]",
        "progress: 45/100",
        "status: .NET Framework: 45%",
        "log: [=========100%=========]",
        "log: A operação foi concluída com êxito.",
        "log: O recurso do Windows .NET Framework 3.5 foi ativado com sucesso.",
        "progress: 100/100",
        "status: .NET Framework ativado",
    };
    EXPECT_EQ(eventos, esperado);
}

TEST_F(DismTest, AFailingExitCodeIsReportedUnsignedWithTheErrorOutput) {
    SetEnvironmentVariableW(L"TREVALO_DISM_CODIGO", L"0x800f081f");
    ativar_net_framework_dism();
    // The indexes below count back from the end in unsigned arithmetic, so a shorter list would
    // wrap round to a huge index.
    ASSERT_GE(eventos.size(), 3u);
    // 0x800f081f is 2148468767 unsigned; read as a signed 32-bit number it would be -2146498529.
    EXPECT_EQ(eventos[eventos.size() - 3],
              "log: Houve um erro ao ativar o .NET Framework 3.5. Código de erro: 2148468767");
    // The error output arrives as one log event with its line breaks kept, unlike the normal
    // output, which is split into lines.
    EXPECT_EQ(eventos[eventos.size() - 2], "log: Erro: 0x800f081f\n\nNão foi possível encontrar os arquivos de origem.\n");
    // Then the code as Microsoft gives it, what it means and what to do.
    EXPECT_EQ(eventos.back().rfind("log: Código do DISM 0x800F081F: os arquivos de origem do .NET Framework 3.5 não "
                                   "foram encontrados. Para não depender do Windows Update, indique em DOTNET_ORIGEM",
                                   0),
              0u)
        << eventos.back();
    // A failed run must not leave the progress bar full.
    EXPECT_EQ(std::find(eventos.begin(), eventos.end(), "progress: 100/100"), eventos.end());
}

}  // namespace
}  // namespace trevalo::test
