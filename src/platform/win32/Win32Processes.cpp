// Windows only.
#include "platform/win32/Win32Processes.h"

#include <exception>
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

ChildResult Win32Processes::run(const std::string& program, const std::vector<std::string>& arguments,
                                const std::function<void(std::string_view)>& onOutput) {
    Pipe saida = pipeParaFilho();
    Pipe erros = pipeParaFilho();
    UniqueHandle entrada = entradaVazia();

    std::string linha = quoteWindowsArgument(program);
    for (const auto& argumento : arguments) linha += ' ' + quoteWindowsArgument(argumento);
    std::wstring linhaDeComando = toUtf16(linha);

    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdInput = entrada.get();
    inicio.hStdOutput = saida.escrita.get();
    inicio.hStdError = erros.escrita.get();
    PROCESS_INFORMATION processo{};
    // No application name: the system's usual search for a command name finds the program.
    if (!CreateProcessW(nullptr, linhaDeComando.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &inicio, &processo))
        throw callFailure("CreateProcessW");
    UniqueHandle filho(processo.hProcess);
    UniqueHandle linhaPrincipal(processo.hThread);
    // Only the child holds the writing ends now, so that the reads end when it does.
    saida.escrita.reset();
    erros.escrita.reset();
    entrada.reset();

    ChildResult resultado;
    // The error output is drained meanwhile, so that the child never blocks on a full pipe.
    std::thread drenagem(
        [&] { lerAteOFim(erros.leitura.get(), [&](std::string_view p) { resultado.errorOutput += p; }); });
    std::exception_ptr falhaDoLeitor;
    lerAteOFim(saida.leitura.get(), [&](std::string_view pedaco) {
        if (falhaDoLeitor) return;  // keep draining; the failure is reported once the child is done
        try {
            onOutput(pedaco);
        } catch (...) {
            falhaDoLeitor = std::current_exception();
        }
    });
    drenagem.join();
    WaitForSingleObject(filho.get(), INFINITE);
    DWORD codigo = 0;
    if (!GetExitCodeProcess(filho.get(), &codigo)) throw callFailure("GetExitCodeProcess");
    if (falhaDoLeitor) std::rethrow_exception(falhaDoLeitor);
    resultado.exitCode = codigo;
    return resultado;
}

std::string Win32Processes::systemDirectory() {
    wchar_t pasta[MAX_PATH + 1];
    const UINT n = GetSystemDirectoryW(pasta, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) throw callFailure("GetSystemDirectoryW");
    return toUtf8(std::wstring_view(pasta, n));
}

}  // namespace trevalo::platform::win32
