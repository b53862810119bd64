// Windows only.
#include "platform/win32/Win32Processes.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win32/WindowsSupport.h"

namespace trevalo::platform::win32 {

namespace {

struct Pipe {
    UniqueHandle leitura, escrita;
};

// A pipe whose writing end the child inherits and whose reading end stays with us alone.
Pipe pipeParaFilho() {
    SECURITY_ATTRIBUTES herdavel{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Pipe p;
    if (!CreatePipe(p.leitura.put(), p.escrita.put(), &herdavel, 0)) throw callFailure("CreatePipe");
    if (!SetHandleInformation(p.leitura.get(), HANDLE_FLAG_INHERIT, 0)) throw callFailure("SetHandleInformation");
    return p;
}

UniqueHandle entradaVazia() {
    SECURITY_ATTRIBUTES herdavel{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueHandle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &herdavel, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!nul) throw callFailure("CreateFileW");
    return nul;
}

// Reads until the writer closes its end (ERROR_BROKEN_PIPE), handing each piece on.
template <typename Sink>
void lerAteOFim(HANDLE leitura, Sink&& entregar) {
    char buffer[4096];
    for (;;) {
        DWORD lidos = 0;
        if (!ReadFile(leitura, buffer, sizeof buffer, &lidos, nullptr) || lidos == 0) return;
        entregar(std::string_view(buffer, lidos));
    }
}

}  // namespace

std::string quoteWindowsArgument(const std::string& argument) {
    const bool entreAspas = argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string::npos;
    if (!entreAspas) return argument;
    std::string saida = "\"";
    std::size_t barras = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++barras;
            continue;
        }
        if (c == '"')
            saida.append(barras * 2 + 1, '\\');
        else
            saida.append(barras, '\\');
        saida += c;
        barras = 0;
    }
    saida.append(barras * 2, '\\');
    saida += '"';
    return saida;
}

std::vector<std::string> Win32Processes::runningNames() {
    UniqueHandle instantaneo(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!instantaneo) throw callFailure("CreateToolhelp32Snapshot");
    std::vector<std::string> nomes;
    PROCESSENTRY32W entrada{};
    entrada.dwSize = sizeof entrada;
    for (BOOL ok = Process32FirstW(instantaneo.get(), &entrada); ok; ok = Process32NextW(instantaneo.get(), &entrada))
        if (entrada.szExeFile[0] != L'\0') nomes.push_back(toUtf8(entrada.szExeFile));
    return nomes;
}

namespace {

// What the two readers of a child's pipes share with the thread that runs it. They own it
// together, so that a reader left behind (a pipe still held by a process outside the job) keeps
// what it reads into alive.
struct Leituras {
    UniqueHandle saida, erros;  // our reading ends
    UniqueHandle aviso;         // set whenever a reader brings something or ends
    std::mutex mutex;
    std::deque<std::string> pedacos;  // standard output not yet handed on
    std::string erro;                 // the error output
    int terminadas = 0;  // readers that reached the end of their pipe
};

void avisar(Leituras& l) { SetEvent(l.aviso.get()); }

// How long the readers are given, once the child's job was ended at its limit, to reach the end
// of pipes that nothing in the job can hold any more.
constexpr DWORD ESPERA_APOS_ENCERRAR_MS = 10'000;

// The child's exit code when it is ended at its limit: ERROR_TIMEOUT.
constexpr UINT CODIGO_DO_ENCERRAMENTO = 1460;

}  // namespace

ChildResult Win32Processes::run(const std::string& program, const std::vector<std::string>& arguments,
                                const std::function<void(std::string_view)>& onOutput, double limitSeconds) {
    Pipe saida = pipeParaFilho();
    Pipe erros = pipeParaFilho();
    UniqueHandle entrada = entradaVazia();
    auto leituras = std::make_shared<Leituras>();
    leituras->aviso = UniqueHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!leituras->aviso) throw callFailure("CreateEventW");

    std::string linha = quoteWindowsArgument(program);
    for (const auto& argumento : arguments) linha += ' ' + quoteWindowsArgument(argumento);
    std::wstring linhaDeComando = toUtf16(linha);

    // With a limit, the child runs in a job of its own: what it starts in turn (DISM starts
    // DismHost.exe) is in the job too, and ending the job at the limit ends them all. The child
    // starts suspended, so that it starts nothing before it is in the job.
    UniqueHandle trabalho;
    if (limitSeconds > 0) trabalho = UniqueHandle(CreateJobObjectW(nullptr, nullptr));
    const bool suspenso = static_cast<bool>(trabalho);

    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdInput = entrada.get();
    inicio.hStdOutput = saida.escrita.get();
    inicio.hStdError = erros.escrita.get();
    PROCESS_INFORMATION processo{};
    // No application name: the system's usual search for a command name finds the program.
    if (!CreateProcessW(nullptr, linhaDeComando.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (suspenso ? CREATE_SUSPENDED : 0), nullptr,
                        nullptr, &inicio, &processo))
        throw callFailure("CreateProcessW");
    UniqueHandle filho(processo.hProcess);
    UniqueHandle linhaPrincipal(processo.hThread);
    // A child that cannot join the job (a job that forbids it) is ended alone at the limit.
    if (trabalho && !AssignProcessToJobObject(trabalho.get(), filho.get())) trabalho.reset();
    if (suspenso) ResumeThread(linhaPrincipal.get());
    // Only the child holds the writing ends now, so that the reads end when it does.
    saida.escrita.reset();
    erros.escrita.reset();
    entrada.reset();
    leituras->saida = std::move(saida.leitura);
    leituras->erros = std::move(erros.leitura);

    // Both outputs are read on threads of their own, the error output drained meanwhile so that
    // the child never blocks on a full pipe; the standard output is handed on from this thread.
    std::thread leitorDaSaida([l = leituras] {
        lerAteOFim(l->saida.get(), [&](std::string_view p) {
            {
                std::lock_guard lock(l->mutex);
                l->pedacos.emplace_back(p);
            }
            avisar(*l);
        });
        {
            std::lock_guard lock(l->mutex);
            ++l->terminadas;
        }
        avisar(*l);
    });
    std::thread leitorDosErros([l = leituras] {
        lerAteOFim(l->erros.get(), [&](std::string_view p) {
            std::lock_guard lock(l->mutex);
            l->erro += p;
        });
        {
            std::lock_guard lock(l->mutex);
            ++l->terminadas;
        }
        avisar(*l);
    });
    // Whatever way this call ends, no reader is left joinable: one still reading is let go with
    // the state it shares.
    struct Soltar {
        std::thread& a;
        std::thread& b;
        ~Soltar() {
            if (a.joinable()) a.detach();
            if (b.joinable()) b.detach();
        }
    } soltar{leitorDaSaida, leitorDosErros};

    std::exception_ptr falhaDoLeitor;
    // Hands on what arrived; answers whether both pipes have ended.
    const auto entregar = [&] {
        std::deque<std::string> pedacos;
        bool ambas = false;
        {
            std::lock_guard lock(leituras->mutex);
            pedacos.swap(leituras->pedacos);
            ambas = leituras->terminadas == 2;
        }
        for (const auto& pedaco : pedacos) {
            if (falhaDoLeitor) break;  // keep draining; the failure is reported once the child is done
            try {
                onOutput(pedaco);
            } catch (...) {
                falhaDoLeitor = std::current_exception();
            }
        }
        return ambas;
    };

    const ULONGLONG comeco = GetTickCount64();
    const ULONGLONG limiteMs = limitSeconds > 0 ? static_cast<ULONGLONG>(limitSeconds * 1000.0) : 0;
    // The wait left before the limit; INFINITE without one, 0 once it has passed.
    const auto restante = [&]() -> DWORD {
        if (limiteMs == 0) return INFINITE;
        const ULONGLONG passado = GetTickCount64() - comeco;
        if (passado >= limiteMs) return 0;
        return static_cast<DWORD>(std::min<ULONGLONG>(limiteMs - passado, INFINITE - 1));
    };
    bool excedeu = false;
    for (;;) {
        const bool ambas = entregar();
        // Once both outputs have ended, the child itself is waited for, within the same limit.
        const HANDLE esperado = ambas ? filho.get() : leituras->aviso.get();
        const DWORD espera = WaitForSingleObject(esperado, restante());
        if (espera == WAIT_TIMEOUT) {
            excedeu = true;
            break;
        }
        if (espera != WAIT_OBJECT_0) throw callFailure("WaitForSingleObject");
        if (ambas) break;
    }

    ChildResult resultado;
    if (excedeu) {
        resultado.endedAtLimit = true;
        if (!trabalho || !TerminateJobObject(trabalho.get(), CODIGO_DO_ENCERRAMENTO))
            TerminateProcess(filho.get(), CODIGO_DO_ENCERRAMENTO);
        // Nothing in the job holds the pipes now: the readers reach their ends.
        const ULONGLONG fim = GetTickCount64() + ESPERA_APOS_ENCERRAR_MS;
        while (!entregar()) {
            const ULONGLONG agora = GetTickCount64();
            if (agora >= fim) break;
            WaitForSingleObject(leituras->aviso.get(), static_cast<DWORD>(fim - agora));
        }
        WaitForSingleObject(filho.get(), ESPERA_APOS_ENCERRAR_MS);
    }
    bool ambas = false;
    {
        std::lock_guard lock(leituras->mutex);
        ambas = leituras->terminadas == 2;
    }
    // Otherwise a process outside the job still holds a pipe: its reader is left to end with it.
    if (ambas) {
        leitorDaSaida.join();
        leitorDosErros.join();
    }
    DWORD codigo = 0;
    if (!GetExitCodeProcess(filho.get(), &codigo)) throw callFailure("GetExitCodeProcess");
    if (falhaDoLeitor) std::rethrow_exception(falhaDoLeitor);
    resultado.exitCode = codigo;
    {
        std::lock_guard lock(leituras->mutex);
        resultado.errorOutput = leituras->erro;
    }
    return resultado;
}

std::string Win32Processes::systemDirectory() {
    wchar_t pasta[MAX_PATH + 1];
    const UINT n = GetSystemDirectoryW(pasta, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) throw callFailure("GetSystemDirectoryW");
    return toUtf8(std::wstring_view(pasta, n));
}

}  // namespace trevalo::platform::win32
