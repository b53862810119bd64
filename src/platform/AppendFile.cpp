// POSIX; the Windows side is win32/Win32AppendFile.cpp.
#include "platform/AppendFile.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace trevalo::platform {

// A file already open is closed first, so after a failure the object holds none. Device and inode
// are read from the descriptor, not the path, so stillAt compares against the very file that
// append writes to.
bool AppendFile::open(const std::filesystem::path& path) {
    close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    handle_ = fd;
    dispositivo_ = static_cast<std::uint64_t>(st.st_dev);
    inode_ = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

void AppendFile::close() {
    if (handle_ == FECHADO) return;
    ::close(static_cast<int>(handle_));
    // Makes a second close, such as the destructor's, do nothing; the system may already have
    // reused the descriptor number.
    handle_ = FECHADO;
}

bool AppendFile::append(std::string_view bytes) {
    if (handle_ == FECHADO) return false;
    // O_APPEND: each write goes to the end as one piece; a short write (a full disk) goes on
    // with the rest.
    for (std::size_t feito = 0; feito < bytes.size();) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data() + feito, bytes.size() - feito);
        if (n < 0 && errno == EINTR) continue;
        // Earlier rounds may have written part of bytes by now, so false does not mean the file is
        // unchanged.
        if (n <= 0) return false;
        feito += static_cast<std::size_t>(n);
    }
    return true;
}

bool AppendFile::stillAt(const std::filesystem::path& path) const {
    if (handle_ == FECHADO) return false;
    struct stat st {};
    // A missing path fails here and so counts as moved.
    if (::stat(path.c_str(), &st) != 0) return false;
    return static_cast<std::uint64_t>(st.st_dev) == dispositivo_ && static_cast<std::uint64_t>(st.st_ino) == inode_;
}

}  // namespace trevalo::platform
#endif
