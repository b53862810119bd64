// Windows only.
#include "platform/win32/WindowsSupport.h"

#include <cstdio>
#include <vector>

namespace trevalo::platform::win32 {

namespace {

// Converts in two calls: the first, given no output buffer, returns the length in UTF-16 units,
// the second fills a string of that size. Lengths are passed explicitly, so `bytes` needs no
// terminator and none is counted in the result.
std::wstring multiByteToWide(std::string_view bytes, unsigned codePage) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (bytes.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

// The network-management codes (NERR_*, 2100 to 2999) are not in the system's message table
// but in netmsg.dll.
bool isNetworkManagementCode(unsigned long code) {
    return code >= NERR_BASE && code <= MAX_NERR;
}

std::string formatMessage(DWORD flags, LPCVOID source, unsigned long code) {
    LPWSTR buffer = nullptr;
    // With ALLOCATE_BUFFER the system writes a pointer through the buffer argument, hence the cast
    // of &buffer. IGNORE_INSERTS leaves placeholders such as %1 in the text, since no arguments
    // are supplied for them.
    const DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, source, code,
                                   0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // Takes ownership before the early return, so LocalFree runs on both paths.
    UniqueLocal owner(buffer);
    if (n == 0 || !buffer) return {};
    std::wstring text(buffer, n);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return toUtf8(text);
}

}  // namespace

std::wstring toUtf16(std::string_view utf8) {
    return multiByteToWide(utf8, CP_UTF8);
}

std::string toUtf8(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string fromCodePage(std::string_view bytes, unsigned codePage) {
    return toUtf8(multiByteToWide(bytes, codePage));
}

std::string systemMessage(unsigned long code) {
    if (isNetworkManagementCode(code)) {
        // Mapped as data, since only its message table is read; the owner keeps it loaded until
        // formatMessage has copied the text.
        UniqueLibrary netmsg(
            LoadLibraryExW(L"netmsg.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (netmsg) {
            std::string text = formatMessage(FORMAT_MESSAGE_FROM_HMODULE, netmsg.get(), code);
            if (!text.empty()) return text;
        }
    }
    // Also reached for a network code when netmsg.dll fails to load or has no text for it.
    return formatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code);
}

WindowsCallError callFailure(std::string_view call, unsigned long code, std::source_location where) {
    return WindowsCallError(code, std::string(call), systemMessage(code), where);
}

std::filesystem::path modulePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A full buffer means the path was cut: 300 characters in a buffer of 260 return 260, so
        // it grows to 520 and the next call returns 300.
        if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string descricaoDoHandle(WindowHandle handle) {
    // Room for "0x", 16 digits of a 64-bit value and the terminator: 19 of 24.
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(handle));
    return hex;
}

}  // namespace trevalo::platform::win32
