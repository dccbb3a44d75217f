/*
 * Reads and writes whole files and puts into words why a path cannot be read. ReadFile first goes
 * through CheckReadable, which takes its reason from NotAFile or the system, and then opens the
 * file again for its bytes. Read failures come back as kFile and write failures as kOutput, with
 * the path in the message. The functions share no state.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host_records.h"

namespace qelvoae {

namespace {

Status FileError(const char* what, const std::string& path, int err)
{
    return Status::Error(ExitCode::kFile,
                         std::string("cannot read ") + what + " '" + path + "': " + std::strerror(err));
}

} // namespace

std::string NotAFile(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // errno is saved first because the lstat below can overwrite it. stat follows links and
        // lstat does not, so a link that lstat still finds after stat failed is reported as
        // dangling.
        const int err = errno;
        struct stat link {};
        return lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? "a dangling symbolic link"
                                                                        : std::strerror(err);
    }
    if (S_ISREG(st.st_mode)) {
        return "";
    }
    static const struct {
        mode_t type;
        const char* name;
    } kTypes[] = {{S_IFDIR, "a folder"},
                  {S_IFIFO, "a FIFO, not a regular file"},
                  {S_IFSOCK, "a socket, not a regular file"},
                  {S_IFCHR, "a character device, not a regular file"},
                  {S_IFBLK, "a block device, not a regular file"}};
    for (const auto& t : kTypes) {
        // S_IFMT masks off the permission bits, which would otherwise make the comparison fail.
        if ((st.st_mode & S_IFMT) == t.type) {
            return t.name;
        }
    }
    return "not a regular file";
}

bool IsFolder(const std::string& path)
{
    // stat follows links, so a link to a folder counts as a folder.
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status CheckReadable(const std::string& path, const char* what)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // A folder keeps the system's own words, which scripts may look for.
        const std::string why = IsFolder(path) ? std::strerror(EISDIR) : NotAFile(path);
        return Status::Error(ExitCode::kFile, std::string("cannot read ") + what + " '" + path + "': " + why);
    }
    // The type test comes before this open because opening a FIFO for reading would block until a
    // writer appears. The open is purely a permission test, so the handle is closed at once.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return FileError(what, path, errno);
    }
    std::fclose(f);
    return Status::Ok();
}

Status CheckExists(const std::string& path, const char* what)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? Status::Ok() : FileError(what, path, errno);
}

Status ReadFile(const std::string& path, const char* what, std::string& contents)
{
    Status readable = CheckReadable(path, what);
    if (!readable.ok()) {
        return readable;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return FileError(what, path, errno);
    }
    contents.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
        contents.append(buf, n);
    }
    // fread returns 0 both at the end of the file and on an error, so ferror has to tell them
    // apart. errno is saved before fclose can change it.
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    return failed ? FileError(what, path, err) : Status::Ok();
}

Status WriteFile(const std::string& path, const std::string& contents, bool replace)
{
    // O_EXCL: the check for an existing file and the creation are one step.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | (replace ? O_TRUNC : O_EXCL), 0666);
    std::FILE* f = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (f == nullptr) {
        const int err = errno;
        // fdopen leaves the descriptor open when it fails, so it is closed here, after errno has
        // been saved.
        if (fd >= 0) {
            close(fd);
        }
        if (err == EEXIST) {
            return Status::Error(ExitCode::kOutput, "'" + path + "' exists: give --force to replace it");
        }
        return Status::Error(ExitCode::kOutput, "cannot write '" + path + "': " + std::strerror(err));
    }
    const bool written = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    const int err = errno;
    // fclose writes out what is still buffered, so a full disk may first show here. It also runs
    // after a short fwrite, to release the descriptor.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        return Status::Error(ExitCode::kOutput, "cannot write '" + path + "': " + std::strerror(err != 0 ? err : EIO));
    }
    return Status::Ok();
}

} // namespace qelvoae
