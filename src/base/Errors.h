// Portable. Failures travel as exceptions with a kind and a text, and are caught at the edge of
// each step. The text is what the operator reads; the diagnostic adds the kind and where the
// failure arose, for the run log.
#pragma once

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>

namespace trevalo {

enum class ErrorKind {
    NotFound,      // a folder, file or control that is not there
    FtpReply,      // an FTP error reply; code() is its three-digit code
    HostNotFound,  // the resolver knows no name or address
    Network,       // connection, transfer, TLS and other resolver failures
    Automation,    // a failed desktop-automation operation
    WindowsCall,   // a failing Windows call; code() and call() say which
    Elevation,     // the start-up's elevation failure
    Timeout,       // a bounded wait that ran out
    Archive,       // an archive that cannot be extracted
    Io,            // local file failures
    Interrupted,   // a wait stopped from outside (cancelled, or its whole's time ran out)
};

const char* kindName(ErrorKind kind);

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& message,
          std::source_location where = std::source_location::current());
    ErrorKind kind() const noexcept { return kind_; }
    const std::source_location& where() const noexcept { return where_; }

private:
    ErrorKind kind_;
    std::source_location where_;
};

#define TREVALO_ERROR_KIND(Name, Kind)                                                          \
    class Name : public Error {                                                                 \
    public:                                                                                     \
        explicit Name(const std::string& message,                                               \
                      std::source_location where = std::source_location::current())             \
            : Error(ErrorKind::Kind, message, where) {}                                         \
    };

TREVALO_ERROR_KIND(NotFoundError, NotFound)
TREVALO_ERROR_KIND(HostNotFoundError, HostNotFound)
TREVALO_ERROR_KIND(NetworkError, Network)
TREVALO_ERROR_KIND(AutomationError, Automation)
TREVALO_ERROR_KIND(ElevationError, Elevation)
TREVALO_ERROR_KIND(TimeoutError, Timeout)
TREVALO_ERROR_KIND(ArchiveError, Archive)
TREVALO_ERROR_KIND(IoError, Io)
TREVALO_ERROR_KIND(InterruptedError, Interrupted)
#undef TREVALO_ERROR_KIND

// A control that its window does not have, or not yet: a program still building the page that a
// click brought up. A click waits for it within a bound (automation/Idioms).
class ControlNotFoundError : public AutomationError {
public:
    using AutomationError::AutomationError;
};

// An FTP error reply. The text is the server's reply line, code first ("550 No such file").
class FtpReplyError : public Error {
public:
    FtpReplyError(int code, const std::string& replyLine,
                  std::source_location where = std::source_location::current());
    int code() const noexcept { return code_; }
    bool permanent() const noexcept { return code_ >= 500 && code_ < 600; }
    bool temporary() const noexcept { return code_ >= 400 && code_ < 500; }

private:
    int code_;
};

// A failing Windows call: "{call} falhou com o código {code}: {system message}".
class WindowsCallError : public Error {
public:
    WindowsCallError(unsigned long code, const std::string& call, const std::string& systemMessage,
                     std::source_location where = std::source_location::current());
    unsigned long code() const noexcept { return code_; }
    const std::string& call() const noexcept { return call_; }
    const std::string& systemMessage() const noexcept { return systemMessage_; }

private:
    unsigned long code_;
    std::string call_;
    std::string systemMessage_;
};

// The failure's own text ({e} in the messages): what() of any exception, or a fixed text for
// something that is not a std::exception.
std::string textoDaFalha(const std::exception_ptr& failure);

// The full diagnostic of a failure for the run log, over several lines: its kind, its message,
// where it arose, and the chain of failures nested inside it.
std::string diagnostico(const std::exception_ptr& failure);

}  // namespace trevalo
