// Portable.
#include "base/Errors.h"

#include <sstream>
#include <typeinfo>

#if defined(__GNUC__)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

namespace trevalo {

// Builds the texts of failures and reads them back out of a caught exception. The constructors fix
// kind, message and place when the failure is made; textoDaFalha later gives the message alone,
// diagnostico the whole chain by way of describe. Both rethrow the exception_ptr to learn its
// type, so it must not be null.
const char* kindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::NotFound: return "NotFoundError";
        case ErrorKind::FtpReply: return "FtpReplyError";
        case ErrorKind::HostNotFound: return "HostNotFoundError";
        case ErrorKind::Network: return "NetworkError";
        case ErrorKind::Automation: return "AutomationError";
        case ErrorKind::WindowsCall: return "WindowsCallError";
        case ErrorKind::Elevation: return "ElevationError";
        case ErrorKind::Timeout: return "TimeoutError";
        case ErrorKind::Archive: return "ArchiveError";
        case ErrorKind::Io: return "IoError";
        case ErrorKind::Interrupted: return "InterruptedError";
    }
    return "Error";
}

Error::Error(ErrorKind kind, const std::string& message, std::source_location where)
    : std::runtime_error(message), kind_(kind), where_(where) {}

FtpReplyError::FtpReplyError(int code, const std::string& replyLine, std::source_location where)
    : Error(ErrorKind::FtpReply, replyLine, where), code_(code) {}

namespace {

std::string windowsCallText(unsigned long code, const std::string& call, const std::string& message) {
    std::ostringstream out;
    out << call << " falhou com o código " << code;
    // Without a system message the text ends at the code: call "CopyFile" and code 5 give
    // "CopyFile falhou com o código 5".
    if (!message.empty()) out << ": " << message;
    return out.str();
}

std::string typeName(const std::type_info& type) {
#if defined(__GNUC__)
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the pointer must release it with
    // std::free, not delete.
    std::unique_ptr<char, void (*)(void*)> nome(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                               std::free);
    // When demangling fails, the raw type name below is used instead.
    if (status == 0 && nome) return nome.get();
#endif
    return type.name();
}

// Writes one failure, then calls itself for the one nested in it, adding to the same stream until
// a failure has nothing nested. Only depth 0 goes without the "causada por: " prefix. Error must
// be caught before std::exception, its base, or its kind and place would be lost.
void describe(const std::exception_ptr& failure, std::ostringstream& out, int depth) {
    const std::string prefixo = depth == 0 ? "" : "causada por: ";
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        out << prefixo << kindName(e.kind()) << ": " << e.what() << "\n  em " << e.where().file_name() << ":"
            << e.where().line() << " (" << e.where().function_name() << ")";
        try {
            // Throws only when e carries a nested exception; the handler below then has that one
            // as the current exception and passes it on.
            std::rethrow_if_nested(e);
        } catch (...) {
            out << "\n";
            describe(std::current_exception(), out, depth + 1);
        }
    } catch (const std::exception& e) {
        // typeid on a reference to a polymorphic class names the type actually thrown, not
        // std::exception.
        out << prefixo << typeName(typeid(e)) << ": " << e.what();
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            out << "\n";
            describe(std::current_exception(), out, depth + 1);
        }
    } catch (...) {
        out << prefixo << "falha desconhecida (não é std::exception)";
    }
}

}  // namespace

// The base is built before the members, so its text is made from the parameters, not from call_ or
// systemMessage_.
WindowsCallError::WindowsCallError(unsigned long code, const std::string& call, const std::string& systemMessage,
                                   std::source_location where)
    : Error(ErrorKind::WindowsCall, windowsCallText(code, call, systemMessage), where),
      code_(code),
      call_(call),
      systemMessage_(systemMessage) {}

std::string textoDaFalha(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "falha desconhecida";
    }
}

std::string diagnostico(const std::exception_ptr& failure) {
    std::ostringstream out;
    describe(failure, out, 0);
    return out.str();
}

}  // namespace trevalo
