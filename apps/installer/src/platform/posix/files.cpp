// POSIX files: the temporary folder from TMPDIR, and the installer file
// always made afresh, so that in a shared /tmp nobody else holds a name or a
// handle of the file that runs; it is executable, since the stand-in
// installer is a program.
#include "platform/files.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/environment.hpp"
#include "platform/path_text.hpp"
#include "platform/system_error.hpp"

namespace velto::platform {

namespace {

int create_fresh(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRWXU);
}

// A regular file of this user: what an earlier save left. Other names it may
// have keep their file, since only this name is removed. errno is kept for
// the caller either way.
bool is_own_earlier_file(const std::filesystem::path& path) {
    const int saved = errno;
    struct stat status {};
    const bool own = ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                     status.st_uid == ::geteuid();
    errno = saved;
    return own;
}

}  // namespace

std::filesystem::path temp_folder() {
    const auto tmpdir = environment_variable("TMPDIR");
    return path_from_utf8(tmpdir && !tmpdir->empty() ? *tmpdir : "/tmp");
}

WriteFile::~WriteFile() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

Expected<std::size_t, std::string> WriteFile::write_some(std::span<const std::uint8_t> bytes) {
    for (;;) {
        const ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (written >= 0) {
            return static_cast<std::size_t>(written);
        }
        if (errno != EINTR) {
            return last_system_error_text();
        }
    }
}

Expected<WriteFile, std::string> create_installer_file(const std::filesystem::path& path) {
    // Whatever else stands at the name (another user's file, a symbolic
    // link, a FIFO, a folder) is never opened: it fails with the error of the
    // exclusive create.
    int fd = create_fresh(path);
    if (fd < 0 && errno == EEXIST && is_own_earlier_file(path)) {
        // Our own earlier file is replaced by removing it and creating anew
        // (in a sticky folder nobody else can swap it in between).
        if (::unlink(path.c_str()) != 0) {
            return last_system_error_text();
        }
        fd = create_fresh(path);
    }
    if (fd < 0) {
        return last_system_error_text();
    }
    WriteFile file(fd);
    // Exactly owner-only and executable, whatever the umask took away.
    if (::fchmod(fd, S_IRWXU) != 0) {
        return last_system_error_text();
    }
    return file;
}

Expected<void, std::string> delete_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) {
        return last_system_error_text();
    }
    return {};
}

}  // namespace velto::platform
