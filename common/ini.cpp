// Settings-file reader and writer (see ini.h). The file is kept as bytes and
// scanned per request: settings files are small, and keeping the bytes is
// what lets a write leave every other byte as it was.
#include "common/ini.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "common/files.h"
#include "common/numbers.h"
#include "common/text.h"

namespace {

// Each lookup or write splits the whole text into IniLine records afresh and works on their byte
// offsets, so no parsed copy has to be kept in step. The getters go through FindValue, while
// IniSetString splices a value, a key line or a new section into the bytes in memory; the disk
// changes only in SaveIniFile. Names match without regard to ASCII case and the first match wins.
// Updates should load through LoadIniFileForUpdate, since LoadIniFile returns 0 for missing and
// unreadable files alike.
constexpr uint64_t kMaxIniBytes = uint64_t{64} << 20;

enum LineKind { LINE_BLANK, LINE_SECTION, LINE_KEY };

// The offsets count from the start of the scanned text and name is a view into it, so a record is
// stale as soon as the text changes.
struct IniLine {
  size_t begin = 0;        // first byte of the line
  size_t content_end = 0;  // end of the text before the line ending
  size_t end = 0;          // after the line ending
  LineKind kind = LINE_BLANK;
  std::string_view name;   // section or key name, trimmed
  size_t value_begin = 0;  // key lines: first value byte after "=" and blanks
  size_t value_end = 0;    // key lines: end of the value, trailing blanks excluded
  int has_equals = 0;
};

int IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void Trim(std::string_view text, size_t* b, size_t* e) {
  while (*b < *e && IsTrimmed(text[*b])) ++*b;
  while (*e > *b && IsTrimmed(text[*e - 1])) --*e;
}

// Position of `c` in [b, e), skipping the second byte of two-byte characters
// (it may be '[', ']' or '\'); `e` when absent.
size_t FindByteDbcs(std::string_view text, size_t b, size_t e, char c) {
  for (size_t p = b; p < e; ++p) {
    unsigned char u = static_cast<unsigned char>(text[p]);
    if (IsCp932LeadByte(u)) {
      // A lead byte at the very end carries p past e; the loop then stops and e is returned as for
      // any miss.
      ++p;
      continue;
    }
    if (text[p] == c) return p;
  }
  return e;
}

// "[ Main ] x" becomes section "Main" and the rest is ignored; "[Main" without a closing bracket
// falls through and becomes a key line. There is no comment kind: ";x=1" is a key named ";x", so a
// lookup of "x" passes over it.
IniLine ClassifyLine(std::string_view text, size_t begin, size_t content_end, size_t end) {
  IniLine line;
  line.begin = begin;
  line.content_end = content_end;
  line.end = end;
  size_t b = begin, e = content_end;
  Trim(text, &b, &e);
  if (b == e) return line;
  if (text[b] == '[') {
    size_t close = FindByteDbcs(text, b + 1, e, ']');
    if (close < e) {
      size_t nb = b + 1, ne = close;
      Trim(text, &nb, &ne);
      line.kind = LINE_SECTION;
      line.name = text.substr(nb, ne - nb);
      return line;
    }
  }
  line.kind = LINE_KEY;
  size_t eq = FindByteDbcs(text, b, e, '=');
  size_t kb = b, ke = eq;
  Trim(text, &kb, &ke);
  line.name = text.substr(kb, ke - kb);
  if (eq < e) {
    line.has_equals = 1;
    size_t vb = eq + 1, ve = e;
    Trim(text, &vb, &ve);
    line.value_begin = vb;
    line.value_end = ve;
  } else {
    // Without "=" the value is empty and sits at the end of the trimmed text, the point where
    // IniSetString later inserts "=" and the value.
    line.value_begin = line.value_end = e;
  }
  return line;
}

std::vector<IniLine> SplitLines(std::string_view text) {
  std::vector<IniLine> lines;
  size_t p = 0;
  while (p < text.size()) {
    size_t nl = text.find('\n', p);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    size_t content_end = nl == std::string_view::npos ? text.size() : nl;
    // content_end leaves out the whole CRLF pair, so edits made up to it keep the line ending. On
    // a last line without a newline, content_end and end both equal the text size, unless it ends
    // in a lone CR.
    if (content_end > p && text[content_end - 1] == '\r') --content_end;
    lines.push_back(ClassifyLine(text, p, content_end, end));
    p = end;
  }
  return lines;
}

// Index of the first section line named `section`, or -1.
long FindSection(const std::vector<IniLine>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == LINE_SECTION && EqualsIgnoreCaseAscii(lines[i].name, section)) return static_cast<long>(i);
  return -1;
}

// Index of the first key line `key` after the section line `sec`, or -1.
long FindKey(const std::vector<IniLine>& lines, long sec, std::string_view key) {
  for (size_t i = static_cast<size_t>(sec) + 1; i < lines.size(); ++i) {
    // The search ends at the next section header, so keys in a later section of the same name are
    // not found.
    if (lines[i].kind == LINE_SECTION) break;
    if (lines[i].kind == LINE_KEY && EqualsIgnoreCaseAscii(lines[i].name, key)) return static_cast<long>(i);
  }
  return -1;
}

std::string_view UnquotedValue(std::string_view text, const IniLine& line) {
  std::string_view v = text.substr(line.value_begin, line.value_end - line.value_begin);
  // Quotes preserve blanks that trimming would remove. Only one matching pair is stripped, and the
  // length test keeps a lone quote character from counting as both ends.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

// On success value points into ini.bytes and holds only until those bytes change; on failure it is
// left untouched.
int FindValue(const IniFile& ini, std::string_view section, std::string_view key, std::string_view* value) {
  std::string_view text = ini.bytes;
  std::vector<IniLine> lines = SplitLines(text);
  long sec = FindSection(lines, section);
  if (sec < 0) return 0;
  long k = FindKey(lines, sec, key);
  if (k < 0) return 0;
  *value = UnquotedValue(text, lines[static_cast<size_t>(k)]);
  return 1;
}

// A single CRLF anywhere selects CRLF for every added line; empty text gets a plain newline.
std::string_view LineEnding(std::string_view text) {
  return text.find("\r\n") != std::string_view::npos ? std::string_view("\r\n") : std::string_view("\n");
}

// Rejects names that would not read back the same: outer blanks would be trimmed, a line break
// would split the line, and the forbidden character would end the name early.
int ValidName(std::string_view name, char forbidden) {
  if (name.empty()) return 0;
  if (IsTrimmed(name.front()) || IsTrimmed(name.back())) return 0;
  for (char c : name)
    if (c == '\n' || c == '\r') return 0;
  return FindByteDbcs(name, 0, name.size(), forbidden) == name.size();
}

}  // namespace

int LoadIniFile(const std::string& os_path, IniFile* ini) {
  ini->bytes.clear();
  ini->loaded = 0;
  std::string bytes;
  if (!ReadWholeFile(os_path, &bytes, nullptr, kMaxIniBytes)) return 0;
  ini->bytes = std::move(bytes);
  ini->loaded = 1;
  return 1;
}

void SetIniBytes(IniFile* ini, std::string_view bytes) {
  ini->bytes.assign(bytes);
  ini->loaded = 1;
}

int IniGetString(const IniFile& ini, std::string_view section, std::string_view key,
                 std::string_view default_text, size_t capacity, std::string* out) {
  std::string_view value;
  int found = FindValue(ini, section, key, &value);
  if (!found) value = default_text;
  // The capacity limit applies to the default text as well as to a found value.
  out->assign(value.substr(0, Cp932SafeCutLength(value, capacity)));
  return found;
}

int IniGetInt(const IniFile& ini, std::string_view section, std::string_view key, int default_value) {
  std::string_view value;
  // A missing key and an empty value both give the default, whereas text that ParseInt rejects
  // gives 0.
  if (!FindValue(ini, section, key, &value) || value.empty()) return default_value;
  int v = 0;
  return ParseInt(value, &v) ? v : 0;
}

int IniSetString(IniFile* ini, std::string_view section, std::string_view key, std::string_view value) {
  if (!ValidName(section, ']') || !ValidName(key, '=')) return 0;
  size_t br = value.find_first_of("\r\n");
  // A line break inside the value would start a new line in the file, so only the text before it
  // is stored.
  if (br != std::string_view::npos) value = value.substr(0, br);
  std::string& text = ini->bytes;
  std::string eol(LineEnding(text));
  std::vector<IniLine> lines = SplitLines(text);
  long sec = FindSection(lines, section);
  if (sec >= 0) {
    long k = FindKey(lines, sec, key);
    if (k >= 0) {
      const IniLine& line = lines[static_cast<size_t>(k)];
      if (line.has_equals) {
        // Replacing up to content_end also drops old trailing blanks, while the key, the blanks
        // around "=" and the line ending stay. Setting 7 turns "a = 1  " into "a = 7". Old quotes
        // go with the old value.
        text.replace(line.value_begin, line.content_end - line.value_begin, value);
      } else {
        std::string repl = "=";
        repl.append(value);
        text.replace(line.value_end, line.content_end - line.value_end, repl);
      }
      return 1;
    }
    // The new key goes after the section's last non-blank line, so blank lines before the next
    // header stay below it. In an empty section that is the header line itself.
    size_t last = static_cast<size_t>(sec);
    for (size_t i = last + 1; i < lines.size() && lines[i].kind != LINE_SECTION; ++i)
      if (lines[i].kind != LINE_BLANK) last = i;
    // The inserted text starts with the line ending and has none at its end: it goes in before the
    // old line's own ending, which then closes the new line. This also works when the file's last
    // line is unterminated.
    std::string ins = eol;
    ins.append(key).append("=").append(value);
    text.insert(lines[last].content_end, ins);
    return 1;
  }
  std::string add;
  // An unterminated last line must be closed first, or the new header would be joined to it.
  if (!text.empty() && text.back() != '\n') add = eol;
  add.append("[").append(section).append("]").append(eol);
  add.append(key).append("=").append(value).append(eol);
  text.append(add);
  return 1;
}

int SaveIniFile(const std::string& os_path, const IniFile& ini, std::string* error) {
  return SafeReplaceFile(os_path, ini.bytes, error);
}

int LoadIniFileForUpdate(const std::string& os_path, IniFile* ini, std::string* error) {
  if (LoadIniFile(os_path, ini)) return 1;
  // Only a missing file starts empty; one that exists but cannot be read
  // must not be replaced by a file holding just the new keys.
  struct stat st;
  // lstat does not follow links, so a symbolic link whose target is missing counts as existing and
  // is refused instead of being replaced.
  if (::lstat(os_path.c_str(), &st) == 0 || errno != ENOENT) {
    if (error) *error = os_path + ": cannot be read";
    return 0;
  }
  // LoadIniFile has already cleared the bytes, so the caller starts from empty text; loaded stays
  // 0.
  return 1;
}

int WriteIniString(const std::string& os_path, std::string_view section, std::string_view key,
                   std::string_view value, std::string* error) {
  IniFile ini;
  if (!LoadIniFileForUpdate(os_path, &ini, error)) return 0;
  if (!IniSetString(&ini, section, key, value)) {
    if (error) *error = "invalid settings name";
    return 0;
  }
  return SaveIniFile(os_path, ini, error);
}
