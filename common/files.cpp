// Whole-file reads, temporary files and the safe-replace writer.
#include "common/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Reads whole files into memory and replaces files by way of a temporary one. A replacement runs
// open, write, commit: the bytes go to a hidden sibling of the target, and only the final rename
// makes them visible under the real name. SafeWriter carries the descriptor, the temporary path
// and a failed flag through these steps; once failed is set, later writes are refused and the
// commit only cleans up. The write and rename calls go through replaceable function pointers.
long DefaultWrite(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int DefaultRename(const char* from, const char* to) { return ::rename(from, to); }

// The temporary file has to share the target's directory because rename cannot cross file systems.
// "a.ini" gives ".", "/a.ini" gives "/" and "/x/a.ini" gives "/x".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

WriteFunction safe_write_function = DefaultWrite;
RenameFunction safe_rename_function = DefaultRename;

int ReadWholeFile(const std::string& os_path, std::string* out, std::string* error, uint64_t max_bytes) {
  out->clear();
  int fd = ::open(os_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = "cannot open " + os_path + ": " + std::strerror(errno);
    return 0;
  }
  struct stat st;
  // Checking the open descriptor rather than the path guarantees that the file tested is the file
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = os_path + " is not a regular file";
    ::close(fd);
    return 0;
  }
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    if (error) *error = os_path + " is too large";
    ::close(fd);
    return 0;
  }
  out->reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = "read error in " + os_path + ": " + std::strerror(errno);
      ::close(fd);
      return 0;
    }
    if (n == 0) break;
    // The size is checked again while reading because the file may grow after fstat, and some
    // special files report a size of 0 yet still deliver data.
    if (out->size() + static_cast<size_t>(n) > max_bytes) {
      if (error) *error = os_path + " is too large";
      ::close(fd);
      return 0;
    }
    out->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return 1;
}

int MakeTempFile(const std::string& os_dir, const std::string& prefix, std::string* os_path) {
  std::string dir = os_dir;
  if (dir.empty()) {
    const char* t = std::getenv("TMPDIR");
    dir = (t && *t) ? t : "/tmp";
  }
  std::string templ = dir + "/" + prefix + "XXXXXX";
  // mkstemp overwrites the six X characters in place, so it needs a writable, zero-terminated
  // buffer.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return -1;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  *os_path = buf.data();
  return fd;
}

ScopedTempFile::~ScopedTempFile() {
  CloseFd();
  if (!path.empty()) ::unlink(path.c_str());
}

int ScopedTempFile::Create(const std::string& os_dir, const std::string& prefix) {
  CloseFd();
  // Calling Create again removes the previous file first, so one object owns at most one file.
  if (!path.empty()) ::unlink(path.c_str());
  path.clear();
  fd = MakeTempFile(os_dir, prefix, &path);
  return fd >= 0 ? 1 : 0;
}

// Closes the descriptor but keeps path, so the file stays usable by name until the destructor
// unlinks it. The -1 makes repeated calls harmless.
void ScopedTempFile::CloseFd() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

SafeWriter::~SafeWriter() { SafeWriterAbort(this); }

int SafeWriterOpen(SafeWriter* w, const std::string& os_path) {
  // Reusing a writer discards an uncommitted earlier write, including its temporary file.
  SafeWriterAbort(w);
  w->final_path = os_path;
  w->failed = 0;
  w->error.clear();
  w->written = 0;
  std::string dir = DirectoryOf(os_path);
  w->fd = MakeTempFile(dir, "." + BaseOf(os_path) + ".tmp", &w->temp_path);
  if (w->fd < 0) {
    w->failed = 1;
    w->error = "cannot create a temporary file in " + dir + ": " + std::strerror(errno);
    w->temp_path.clear();
    return 0;
  }
  // Keep the permissions of the file being replaced.
  struct stat st;
  // mkstemp creates the file with mode 0600, which the rename would otherwise carry over to the
  // target. The mask drops the file type bits from st_mode.
  if (::stat(os_path.c_str(), &st) == 0) ::fchmod(w->fd, st.st_mode & 07777);
  else ::fchmod(w->fd, 0644);
  return 1;
}

int SafeWriterWrite(SafeWriter* w, const void* data, size_t size) {
  if (w->failed || w->fd < 0) return 0;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  int zero_writes = 0;
  while (left > 0) {
    long n = safe_write_function(w->fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      w->failed = 1;
      w->error = "write error in " + w->final_path + ": " + std::strerror(errno);
      return 0;
    }
    if (n == 0) {
      // A write that makes no progress twice in a row is a full disk.
      if (++zero_writes > 1) {
        w->failed = 1;
        w->error = "write error in " + w->final_path + ": no space written";
        return 0;
      }
      continue;
    }
    zero_writes = 0;
    // A write may accept fewer bytes than asked. With 10 bytes left and n = 4, the next round
    // offers the remaining 6, starting 4 bytes further on.
    p += n;
    left -= static_cast<size_t>(n);
    w->written += static_cast<uint64_t>(n);
  }
  return 1;
}

int SafeWriterCommit(SafeWriter* w) {
  // Reached when the open failed, or after an abort or an earlier successful commit. An error
  // message already recorded is kept.
  if (w->fd < 0 && w->temp_path.empty()) {
    if (w->error.empty()) w->error = "nothing to commit";
    return 0;
  }
  // The data must be on disk before the rename; otherwise a crash could leave the final name
  // pointing at incomplete contents.
  if (!w->failed && ::fsync(w->fd) != 0) {
    w->failed = 1;
    w->error = "cannot flush " + w->final_path + ": " + std::strerror(errno);
  }
  if (w->fd >= 0) {
    // Some file systems report a delayed write error only at close, so a failure here must still
    // prevent the rename.
    if (::close(w->fd) != 0 && !w->failed) {
      w->failed = 1;
      w->error = "cannot close " + w->final_path + ": " + std::strerror(errno);
    }
    w->fd = -1;
  }
  if (!w->failed && safe_rename_function(w->temp_path.c_str(), w->final_path.c_str()) != 0) {
    w->failed = 1;
    w->error = "cannot replace " + w->final_path + ": " + std::strerror(errno);
  }
  if (w->failed) {
    ::unlink(w->temp_path.c_str());
    w->temp_path.clear();
    return 0;
  }
  // The temporary name no longer exists after the rename; clearing it keeps the destructor's abort
  // from unlinking that path.
  w->temp_path.clear();
  // Make the rename itself durable.
  int dfd = ::open(DirectoryOf(w->final_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so a failure to open or sync the directory does not change
  // the result.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return 1;
}

void SafeWriterAbort(SafeWriter* w) {
  if (w->fd >= 0) ::close(w->fd);
  w->fd = -1;
  if (!w->temp_path.empty()) ::unlink(w->temp_path.c_str());
  w->temp_path.clear();
}

int SafeReplaceFile(const std::string& os_path, std::string_view bytes, std::string* error) {
  SafeWriter w;
  if (!SafeWriterOpen(&w, os_path) || !SafeWriterWrite(&w, bytes) || !SafeWriterCommit(&w)) {
    if (error) *error = w.error;
    SafeWriterAbort(&w);
    return 0;
  }
  return 1;
}
