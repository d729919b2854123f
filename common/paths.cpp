// Path policy helpers.
#include "common/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "common/text.h"

std::string NormalizePathSeparators(std::string_view cp932_path) {
  std::string out(cp932_path);
  for (size_t p = 0; p < out.size(); ++p) {
    unsigned char c = static_cast<unsigned char>(out[p]);
    // Steps over both bytes of a two-byte character: 0x83 0x5C stays as it is, while 0x41 0x5C
    // becomes 0x41 0x2F.
    if (IsCp932LeadByte(c)) {
      ++p;
      continue;
    }
    if (c == '\\') out[p] = '/';
  }
  return out;
}

// Separators are changed before the conversion because the lead-byte test is meaningful on CP932
// bytes only.
std::string ToOsPath(std::string_view cp932_path) { return Cp932ToUtf8(NormalizePathSeparators(cp932_path)); }

std::string FromOsPath(std::string_view os_path) { return Utf8ToCp932(os_path); }

namespace {

int Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// Operating-system names are UTF-8: every byte is folded on its own (the
// CP932 folding of common/text.h would skip the byte after a UTF-8
// continuation byte in 0x81-0x9F).
int EqualsAsciiNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return 0;
  }
  return 1;
}

}  // namespace

// Tries the whole path as given first and reads directories only for components that are not found
// under their exact name.
std::string ResolveExistingPath(std::string_view cp932_path) {
  std::string os = ToOsPath(cp932_path);
  if (os.empty()) return {};
  if (Exists(os)) return os;
  // Walk the components, matching each one case-insensitively when the exact
  // name is not there.
  std::vector<std::string> parts;
  size_t start = 0;
  bool absolute = os[0] == '/';
  // The bound includes os.size() so that the last component is handled by the same steps. Empty
  // components are dropped: "/a//b/" gives "a" and "b".
  while (start <= os.size()) {
    size_t slash = os.find('/', start);
    if (slash == std::string::npos) slash = os.size();
    if (slash > start) parts.push_back(os.substr(start, slash - start));
    start = slash + 1;
  }
  std::string cur = absolute ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string& part = parts[k];
    std::string candidate = cur + part;
    if (part == "." || part == ".." || Exists(candidate)) {
      cur = candidate;
    } else {
      // An empty prefix means a relative path whose first component is being sought, and opendir
      // needs a name for the current directory.
      std::string dir = cur.empty() ? "." : cur;
      DIR* d = ::opendir(dir.c_str());
      if (!d) return {};
      std::string found;
      while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        // The first match in directory order is taken, and the walk does not come back to try
        // another one if a later component is missing under it.
        if (EqualsAsciiNoCase(name, part)) {
          found = name;
          break;
        }
      }
      ::closedir(d);
      if (found.empty()) return {};
      cur += found;
    }
    if (k + 1 < parts.size()) cur += "/";
  }
  // Needed because "." and ".." are accepted unchecked and a directory entry may be a symbolic
  // link whose target is gone.
  return Exists(cur) ? cur : std::string();
}

int IsReadableRegularFile(const std::string& os_path) {
  struct stat st;
  // The type is tested before opening, as opening a FIFO for reading could block until a writer
  // appears.
  if (::stat(os_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // Opening is the actual test of read permission, which stat does not tell.
  int fd = ::open(os_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ::close(fd);
  return 1;
}

int OpensForReading(std::string_view cp932_path) {
  std::string os = ResolveExistingPath(cp932_path);
  return !os.empty() && IsReadableRegularFile(os);
}

int IsDirectory(const std::string& os_path) {
  struct stat st;
  return ::stat(os_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return 0;
  // Inode numbers are unique only within one device, so both must agree. Hard links to one file
  // therefore count as the same file.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int IsBareFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return 0;
  std::string n = NormalizePathSeparators(name);
  if (n.find('/') != std::string::npos) return 0;
  // "C:TOOL" contains no separator and would otherwise pass as a bare name.
  if (n.size() >= 2 && n[1] == ':') return 0;  // a drive letter
  return 1;
}
