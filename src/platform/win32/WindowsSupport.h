// Windows only. The one place that includes <windows.h> and the other Windows SDK headers: text
// conversions between UTF-8 and UTF-16, owners for the system's handles, and the failure of a
// Windows call as the program reports it (status code, the call's name, the system's message).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

// winsock2.h must come before windows.h.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <objbase.h>
#include <lm.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <winnetwk.h>
#include <iphlpapi.h>
#include <winhttp.h>
#include <netlistmgr.h>
#include <netfw.h>
// clang-format on

#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "base/Errors.h"
#include "platform/Desktop.h"

namespace trevalo::platform::win32 {

// A window as the platform's interfaces carry it, and as a failure text names it ("0x1a2b").
inline HWND hwndDe(WindowHandle handle) { return reinterpret_cast<HWND>(handle); }
std::string descricaoDoHandle(WindowHandle handle);

// UTF-8 <-> UTF-16. Invalid input gives U+FFFD, never a failure.
std::wstring toUtf16(std::string_view utf8);
std::string toUtf8(std::wstring_view utf16);
// Bytes in a Windows code page (850 for DISM's output) to UTF-8.
std::string fromCodePage(std::string_view bytes, unsigned codePage);

// The system's message for a status code (Win32, Winsock, or the network-management codes
// 2100-2999 that live in netmsg.dll), in the user's language, without its line end; empty when
// the system has none.
std::string systemMessage(unsigned long code);

// The failure of a Windows call: "{call} falhou com o código {code}: {message}". The code
// defaults to GetLastError() read at the call site, so build it right after the failing call.
WindowsCallError callFailure(std::string_view call, unsigned long code = GetLastError(),
                             std::source_location where = std::source_location::current());

// The full path of the running executable.
std::filesystem::path modulePath();

// A handle with one owner, closed when the owner goes. Traits give the empty value, the test of
// validity and the closing call.
template <typename H, typename Traits>
class Unique {
public:
    Unique() = default;
    explicit Unique(H h) : h_(h) {}
    ~Unique() { reset(); }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    Unique(Unique&& other) noexcept : h_(std::exchange(other.h_, Traits::empty())) {}
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other) {
            reset();
            h_ = std::exchange(other.h_, Traits::empty());
        }
        return *this;
    }

    H get() const { return h_; }
    // For calls that return the handle through a pointer.
    H* put() {
        reset();
        return &h_;
    }
    H release() { return std::exchange(h_, Traits::empty()); }
    void reset(H h = Traits::empty()) {
        if (Traits::valid(h_)) Traits::close(h_);
        h_ = h;
    }
    explicit operator bool() const { return Traits::valid(h_); }

private:
    H h_ = Traits::empty();
};

struct KernelHandleTraits {
    static HANDLE empty() { return nullptr; }
    static bool valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { CloseHandle(h); }
};
struct FindHandleTraits {
    static HANDLE empty() { return INVALID_HANDLE_VALUE; }
    static bool valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { FindClose(h); }
};
struct RegKeyTraits {
    static HKEY empty() { return nullptr; }
    static bool valid(HKEY h) { return h != nullptr; }
    static void close(HKEY h) { RegCloseKey(h); }
};
struct LibraryTraits {
    static HMODULE empty() { return nullptr; }
    static bool valid(HMODULE h) { return h != nullptr; }
    static void close(HMODULE h) { FreeLibrary(h); }
};
// Memory that a call allocated with LocalAlloc (ConvertStringSidToSidW, FormatMessageW).
struct LocalMemoryTraits {
    static HLOCAL empty() { return nullptr; }
    static bool valid(HLOCAL h) { return h != nullptr; }
    static void close(HLOCAL h) { LocalFree(h); }
};

using UniqueHandle = Unique<HANDLE, KernelHandleTraits>;
using UniqueFind = Unique<HANDLE, FindHandleTraits>;
using UniqueRegKey = Unique<HKEY, RegKeyTraits>;
using UniqueLibrary = Unique<HMODULE, LibraryTraits>;
using UniqueLocal = Unique<HLOCAL, LocalMemoryTraits>;

// A function of a loaded library, typed; nullptr when the library lacks it.
template <typename F>
F procedure(HMODULE library, const char* name) {
    // GetProcAddress answers a generic function pointer; the cast to the real type is the
    // documented way to call it.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// COM on the calling thread for the length of one call (ShellExecuteW's shell extensions, the
// network list and the firewall's objects); a thread that has it already keeps it as it was.
class ComForThisCall {
public:
    ComForThisCall()
        : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComForThisCall() {
        if (initialised_) CoUninitialize();
    }
    ComForThisCall(const ComForThisCall&) = delete;
    ComForThisCall& operator=(const ComForThisCall&) = delete;

private:
    bool initialised_;
};

// A COM interface pointer, released when it goes.
template <class I>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_) p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    I* operator->() const { return p_; }
    I* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    I** put() { return &p_; }
    void** putVoid() { return reinterpret_cast<void**>(&p_); }

private:
    I* p_ = nullptr;
};

}  // namespace trevalo::platform::win32
