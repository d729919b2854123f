// Shared file, path, formatting and dialog-field routines.
#include "platform/shell_helpers.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

#include "common/numbers.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/capabilities.h"
#include "platform/message_box.h"

char field_text_buffer[FIELD_TEXT_CAPACITY] = {};

namespace {

// 1 when byte i of the text is the trail byte of a two-byte character.
std::vector<uint8_t> TrailMap(std::string_view s) {
  std::vector<uint8_t> trail(s.size(), 0);
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsCp932LeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      trail[i + 1] = 1;
      ++i;
    }
  }
  return trail;
}

// Position just after the last separator ('\' outside two-byte characters,
// '/', or the colon of a drive "X:"), 0 when there is none.
size_t NameStart(std::string_view path) {
  std::vector<uint8_t> trail = TrailMap(path);
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (trail[i]) continue;
    char c = path[i];
    if (c == '/' || c == '\\') start = i + 1;
    if (c == ':' && i == 1) start = i + 1;
  }
  return start;
}

int EndsWithSeparator(std::string_view dir) {
  if (dir.empty()) return 0;
  char last = dir.back();
  if (last == '/') return 1;
  if (last != '\\') return 0;
  return TrailMap(dir).back() ? 0 : 1;
}

int HasBackslashOnly(std::string_view dir) {
  std::vector<uint8_t> trail = TrailMap(dir);
  int back = 0;
  for (size_t i = 0; i < dir.size(); ++i) {
    if (trail[i]) continue;
    if (dir[i] == '/') return 0;
    if (dir[i] == '\\') back = 1;
  }
  return back;
}

int IsReadMode(const char* mode) { return mode && mode[0] == 'r'; }

// The OS path to open: an existing file found case-insensitively, else the
// name in an existing (case-insensitively found) directory, else the name as given.
std::string OsPathFor(std::string_view cp932_path) {
  std::string found = ResolveExistingPath(cp932_path);
  if (!found.empty()) return found;
  size_t start = NameStart(cp932_path);
  if (start > 0) {
    std::string dir = ResolveExistingPath(cp932_path.substr(0, start));
    if (!dir.empty()) {
      if (dir.back() != '/') dir += '/';
      return dir + ToOsPath(cp932_path.substr(start));
    }
  }
  return ToOsPath(cp932_path);
}

const TextPair kWriteProtect = {"Write protect", "書き込み保護されています"};

}  // namespace

std::string OsPathForName(std::string_view cp932_path) { return OsPathFor(cp932_path); }

FILE* OpenFileStream(std::string_view cp932_path, const char* mode) {
  if (cp932_path.empty() || !mode) {
    errno = ENOENT;
    return nullptr;
  }
  std::string os = OsPathFor(cp932_path);
  if (IsReadMode(mode) && IsDirectory(os)) {
    errno = EISDIR;  // Linux opens a directory for reading; the system never means one
    return nullptr;
  }
  return std::fopen(os.c_str(), mode);
}

FILE* OpenFileForWrite(int append, std::string_view cp932_path, std::string_view cp932_directory, int report) {
  const char* mode = append ? "a" : "w";
  FILE* f = OpenFileStream(cp932_path, mode);
  if (!f && errno == ENOENT && !cp932_directory.empty()) {
    // Every missing level is made: a folder named in the settings may be
    // several levels deep and none of them there yet.
    std::error_code ec;
    std::filesystem::create_directories(ToOsPath(cp932_directory), ec);
    if (!ec) f = OpenFileStream(cp932_path, mode);
  }
  if (!f && report) ShowMessageText(PickText(kWriteProtect), cp932_path, BOX_OK | BOX_TOPMOST);
  return f;
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string out(directory);
  if (!EndsWithSeparator(directory)) out += HasBackslashOnly(directory) ? '\\' : '/';
  out.append(name);
  return out;
}

std::string AbsolutePathOf(std::string_view cp932_path) {
  std::string path = NormalizePathSeparators(cp932_path);
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  return JoinPath(FromOsPath(cwd), path);
}

std::string GetPathFileName(std::string_view cp932_path, int with_extension) {
  std::string_view name = cp932_path.substr(NameStart(cp932_path));
  if (!with_extension) {
    size_t dot = name.rfind('.');  // '.' is never a trail byte
    if (dot != std::string_view::npos) name = name.substr(0, dot);
  }
  return std::string(name);
}

std::string GetPathDirectory(std::string_view cp932_path) {
  return std::string(cp932_path.substr(0, NameStart(cp932_path)));
}

int GetLongPathNameByFind(std::string_view cp932_path, std::string* result, size_t capacity) {
  if (cp932_path.empty()) return 0;
  std::string os = ResolveExistingPath(cp932_path);
  if (os.empty()) return 0;
  std::string found = FromOsPath(os);
  if (capacity == 0 || found.size() > capacity - 1) return 0;
  if (result) *result = found;
  return 1;
}

const char* FindLastCharDbcs(std::string_view text, char c) {
  const char* found = nullptr;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (IsCp932LeadByte(b) && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (text[i] == c) found = text.data() + i;
  }
  return found;
}

int ResolveShortcut(std::string* cp932_path, size_t* length) {
  // Shell links are a Windows desktop object; without the desktop's link
  // resolver the path stays as it is, as on any failed step.
  if (length) *length = cp932_path ? cp932_path->size() : 0;
  if (!cp932_path || !CanResolveShortcuts()) return 0;
  return 0;
}

int FormatIntoBuffer(char* buffer, size_t capacity, const char* format, ...) {
  if (!buffer || capacity == 0) return 0;
  if (!format) {
    buffer[0] = '\0';
    return 0;
  }
  va_list ap;
  va_start(ap, format);
  std::string s = FormatCV(format, ap);
  va_end(ap);
  size_t n = Cp932SafeCutLength(s, capacity - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
void SetDlgItemDouble(WindowId dialog, int32_t item, const char* format, double value) {
  FormatIntoBuffer(field_text_buffer, FIELD_TEXT_CAPACITY, format, value);
  SetDialogItemText(dialog, item, field_text_buffer);
}
#pragma GCC diagnostic pop

namespace {
// The item's text as the fields read it: at most 24 characters.
std::string FieldText(WindowId dialog, int32_t item) {
  std::string text = GetDialogItemText(dialog, item);
  text.resize(Cp932SafeCutLength(text, FIELD_TEXT_CAPACITY - 1));
  return text;
}
}  // namespace

double GetDlgItemDouble(WindowId dialog, int32_t item) { return AtofC(FieldText(dialog, item)); }

double GetDlgItemExpression(WindowId dialog, int32_t item) {
  double result = 0.0;
  EvaluateSimpleExpression(FieldText(dialog, item), &result);
  return result;
}

int EvaluateSimpleExpression(std::string_view text, double* result) {
  double a = 0.0;
  size_t used = 0;
  if (!ParseDouble(text, &a, &used)) {
    a = 0.0;
    used = 0;
  }
  if (result) *result = a;
  size_t start = text.find_first_of("0123456789-.\r\n");
  if (start == std::string_view::npos) return 0;
  // The operator is the leftmost one after the first number, so "2*-3" is a
  // product and the exponent sign of "1e-3" is not taken for a subtraction.
  size_t from = std::max(start + 1, used);
  if (from >= text.size()) return 0;
  size_t op_at = text.find_first_of("-+*/", from);
  if (op_at == std::string_view::npos) return 0;
  double b = AtofC(text.substr(op_at + 1));
  double r = a;
  switch (text[op_at]) {
    case '+': r = a + b; break;
    case '-': r = a - b; break;
    case '*': r = a * b; break;
    case '/': r = (b == 0.0) ? a : a / b; break;
    default: break;
  }
  if (result) *result = r;
  return 1;
}

std::string InsertThousandsSeparators(std::string_view digits) {
  std::string_view sign;
  std::string_view body = digits;
  if (!body.empty() && body[0] == '-') {
    sign = body.substr(0, 1);
    body.remove_prefix(1);
  }
  if (body.empty()) return std::string(digits);
  for (char c : body)
    if (c < '0' || c > '9') return std::string(digits);
  std::string out(sign);
  size_t n = body.size();
  for (size_t i = 0; i < n; ++i) {
    out += body[i];
    size_t left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}
