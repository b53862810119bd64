// Simulated office, under Windows: one program that is each of the product's programs, as its
// file is named ("Instala.exe", "Atualiza_02.exe", "servidorsolvena.exe", "contabil.exe",
// "mantupd.exe", "agendador.exe", "Agente_comunicacao.exe", "AgenteExecucaoAssistenteVirtual.exe").
// It runs that program's model on a simulated desktop in real time and shows its windows as real
// windows (WindowMirror), on the real drive C: what the models save lands on it, the installer
// leaves copies of this program as the product's programs, and a process that a model starts
// (a service, an agent that stays) is a copy of this program under that name, started with
// --servico, which shows nothing and runs until it is ended.
//
// The account that the product's login accepts comes from TREVALO_PRODUTO_USUARIO and
// TREVALO_PRODUTO_SENHA (the settings' defaults otherwise): variables of this stand-in's own, since
// Trevalo.exe takes its account from Trevalo.ini and names any TREVALO_* setting it is given.
//
// What a model sets in its registry (the database server's database and parameters, the product's
// update setting) goes to this machine's registry too, as the product keeps it there.
//
// TREVALO_PRODUTO_REGISTRO names a file that gets every window, click and keystroke (WindowMirror).
// "--processos FILE" writes the names of the machine's running processes into FILE and ends.
//
// Only for the tests under Wine; never shipped.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/Text.h"
#include "platform/Utf8Path.h"
#include "run/Settings.h"
#include "office/ProductModels.h"
#include "office/host/WindowMirror.h"
#include "platform/Clock.h"
#include "platform/KeyNotation.h"
#include "platform/sim/SimMachine.h"
#include "platform/win32/Win32Processes.h"
#include "platform/win32/WindowsSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace trevalo;
using platform::win32::toUtf16;
using platform::win32::toUtf8;

std::wstring esteArquivo() {
    std::wstring caminho(32768, L'\0');
    caminho.resize(GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size())));
    return caminho;
}

// The processes that the models start and stop, as real processes: the names that run beyond
// those that ran when this program started.
class Services {
public:
    Services(platform::sim::SimProcesses& processos, office::WindowMirror& registro)
        : processos_(processos), registro_(registro) {
        // What runs now, this program left out: the models must not take it for a service.
        auto nomes = platform::win32::Win32Processes().runningNames();
        const std::string eu = minusculasAscii(toUtf8(fs::path(esteArquivo()).filename().wstring()));
        if (const auto proprio = std::find_if(nomes.begin(), nomes.end(),
                                              [&](const std::string& n) { return minusculasAscii(n) == eu; });
            proprio != nomes.end())
            nomes.erase(proprio);
        for (const auto& nome : nomes) {
            processos_.start(nome);
            ++inicio_[minusculasAscii(nome)];
        }
    }
    ~Services() {
        for (auto& [nome, lista] : iniciados_)
            for (HANDLE h : lista) CloseHandle(h);
    }

    void sync() {
        std::map<std::string, int> agora;
        std::map<std::string, std::string> grafia;  // the name as the model wrote it
        for (const auto& nome : processos_.runningNames()) {
            ++agora[minusculasAscii(nome)];
            grafia.emplace(minusculasAscii(nome), nome);
        }
        for (auto& [nome, quantos] : agora) {
            const int querido = quantos - inicio_[nome];
            auto& lista = iniciados_[nome];
            while (static_cast<int>(lista.size()) < querido)
                if (!iniciar(grafia[nome], lista)) break;
        }
        for (auto& [nome, lista] : iniciados_) {
            const int querido = std::max(0, agora[nome] - inicio_[nome]);
            while (static_cast<int>(lista.size()) > querido) {
                TerminateProcess(lista.back(), 0);
                CloseHandle(lista.back());
                lista.pop_back();
            }
        }
    }

private:
    // A copy of this program named `nome`, in a folder of its own under the temporary folder.
    bool iniciar(const std::string& nome, std::vector<HANDLE>& lista) {
        wchar_t temp[MAX_PATH + 1]{};
        GetTempPathW(MAX_PATH + 1, temp);
        const fs::path pasta = fs::path(temp) / L"TrevaloServicos" / std::to_wstring(GetCurrentProcessId()) /
                               std::to_wstring(lista.size());
        std::error_code ec;
        fs::create_directories(pasta, ec);
        const fs::path programa = pasta / toUtf16(nome);
        // CopyFileW: MinGW's std::filesystem takes any two existing files for the same one
        // (no inode numbers on Windows) and refuses to overwrite.
        if (!CopyFileW(esteArquivo().c_str(), programa.c_str(), FALSE)) {
            registro_.anotar("processo " + nome + " não copiado: " + std::to_string(GetLastError()));
            return false;
        }
        std::wstring linha = L"\"" + programa.wstring() + L"\" --servico";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                            pasta.c_str(), &si, &pi)) {
            registro_.anotar("processo " + nome + " não iniciado: " + std::to_string(GetLastError()));
            return false;
        }
        registro_.anotar("processo " + nome + " iniciado");
        CloseHandle(pi.hThread);
        lista.push_back(pi.hProcess);
        return true;
    }

    platform::sim::SimProcesses& processos_;
    office::WindowMirror& registro_;
    std::map<std::string, int> inicio_;
    std::map<std::string, std::vector<HANDLE>> iniciados_;
};

// A value set by a model, into HKEY_LOCAL_MACHINE of this machine (its 64-bit view, which Trevalo
// and `reg export` read). A failure goes to the record: the run's check then finds the value missing.
void gravarNoRegistro(const std::string& chave, const std::string& nome, const platform::RegistryValue& valor,
                      office::WindowMirror& registro) {
    platform::win32::UniqueRegKey k;
    LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, toUtf16(chave).c_str(), 0, nullptr, 0,
                             KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, k.put(), nullptr);
    if (r == ERROR_SUCCESS) {
        const std::wstring n = toUtf16(nome);
        if (valor.type == platform::RegistryValue::Type::Dword) {
            const DWORD d = valor.dword;
            r = RegSetValueExW(k.get(), n.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), sizeof d);
        } else {
            const std::wstring t = toUtf16(valor.text);
            r = RegSetValueExW(k.get(), n.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()),
                               static_cast<DWORD>((t.size() + 1) * sizeof(wchar_t)));
        }
    }
    if (r != ERROR_SUCCESS) registro.anotar("registro " + chave + "\\" + nome + " não gravado: " + std::to_string(r));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);
    if (args.size() > 1 && args[1] == L"--servico") {
        for (;;) Sleep(INFINITE);
    }
    // The processes of this Windows machine (a Wine prefix's own, not the host's), one name a
    // line in UTF-8, into the file given: what scripts/windows-run checks was left running.
    if (args.size() > 2 && args[1] == L"--processos") {
        FILE* f = _wfopen(args[2].c_str(), L"wb");
        if (!f) return 1;
        for (const auto& nome : platform::win32::Win32Processes().runningNames()) std::fprintf(f, "%s\n", nome.c_str());
        return std::fclose(f) == 0 ? 0 : 1;
    }

    Settings ajustes = Settings::carregar({});
    if (const wchar_t* u = _wgetenv(L"TREVALO_PRODUTO_USUARIO")) ajustes.PRODUCT_LOGIN_USER = platform::textoUtf8(fs::path(u));
    if (const wchar_t* p = _wgetenv(L"TREVALO_PRODUTO_SENHA")) ajustes.PRODUCT_LOGIN_PASS = platform::textoUtf8(fs::path(p));
    platform::RealClock relogio;
    platform::sim::SimMachine maquina(relogio, fs::path(L"C:\\"));
    maquina.desktop().setOperationCost(0);
    const std::wstring eu = esteArquivo();
    office::registrarProdutoSimulado(maquina, {.usuario = ajustes.PRODUCT_LOGIN_USER, .senha = ajustes.PRODUCT_LOGIN_PASS},
                                     fs::path(eu));
    const wchar_t* registro = _wgetenv(L"TREVALO_PRODUTO_REGISTRO");
    office::WindowMirror espelho(maquina.desktop(), registro ? registro : L"");
    maquina.registry().onValueSet([&espelho](const std::string& chave, const std::string& nome,
                                             const platform::RegistryValue& valor) {
        gravarNoRegistro(chave, nome, valor, espelho);
    });
    Services servicos(maquina.processes(), espelho);

    std::string parametros;
    for (std::size_t i = 1; i < args.size(); ++i) parametros += (i > 1 ? " " : "") + toUtf8(args[i]);
    if (maquina.launch(toUtf8(eu), parametros) <= 32) {
        espelho.anotar("programa desconhecido: " + toUtf8(eu));
        return 2;
    }

    SetTimer(nullptr, 0, 30, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!espelho.keyMessage(msg)) DispatchMessageW(&msg);
        maquina.desktop().tick();
        servicos.sync();
        espelho.sync();
        if (maquina.desktop().idle()) break;
    }
    return 0;
}
