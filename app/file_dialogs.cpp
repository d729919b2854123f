// The open, save and NC dialogs: filters by kind and language, the plug-in
// entries, the remembered indexes and the customising rule.
#include "app/file_dialogs.h"

#include <algorithm>
#include <cstring>

#include "app/file_commands.h"
#include "app/main_window.h"
#include "app/plugins.h"
#include "common/text.h"
#include "common/types_grid.h"
#include "workpiece/models.h"

// Each dialog function refreshes this table through SyncPluginFilters before reading it.
// SaveFilterExtension does not, and works on the slots as they stand.
PluginFilterTable plugin_filters;
FileDialogState file_dialog_state;

namespace {

using namespace std::string_view_literals;

// Each list ends with the NUL of its last pattern.
constexpr std::string_view kModelJapanese =
    "DMFﾌｧｲﾙ(*.DMF)\0*.DMF\0STLﾌｫｰﾏｯﾄ(*.STL)\0*.STL\0形状ﾌｧｲﾙ(*.DMF;*.STL)\0*.DMF;*.STL\0"sv;
// Both languages keep the same entry order, because a remembered index is reused whatever the
// language is. open_filter_index starts at 3 for kinds 2 and 5, which picks the last entry here,
// the one showing *.DMF and *.STL together. The sv suffix counts the inner NULs into the view's
// length; a plain C string would end at the first one.
constexpr std::string_view kModelEnglish =
    "DMF(*.DMF)\0*.DMF\0STL Format(*.STL)\0*.STL\0MODEL(*.DMF;*.STL)\0*.DMF;*.STL\0"sv;
// The position in this list, counted from 1, is what the save dialog stores in save_format: 1 is
// DMF, 2 to 4 are the STL forms, 5 and 6 the VRML forms. Three entries share *.STL, so only the
// index tells them apart. An entry added in the middle would shift the later ones and the plug-in
// entries, which start at 7.
constexpr std::string_view kSaveJapanese =
    "被切削材定義ﾌｧｲﾙ(*.DMF)\0*.DMF\0STLﾌｫｰﾏｯﾄ/ﾃｷｽﾄ(*.STL)\0*.STL\0STLﾌｫｰﾏｯﾄ/ﾊﾞｲﾅﾘ/ｲﾝﾃﾙ系(*.STL)\0*.STL\0"
    "STLﾌｫｰﾏｯﾄ/ﾊﾞｲﾅﾘ/ﾓﾄﾛｰﾗ系(*.STL)\0*.STL\0VRML2.0/多面体出力(*.WRL)\0*.WRL\0VRML2.0/格子点出力(*.WRL)\0*.WRL\0"sv;
constexpr std::string_view kSaveEnglish =
    "DMF(*.DMF)\0*.DMF\0STL Format/Text(*.STL)\0*.STL\0STL Format/Binary/Intel(*.STL)\0*.STL\0"
    "STL Format/Binary/Motolora系(*.STL)\0*.STL\0VRML2.0/Facet(*.WRL)\0*.WRL\0VRML2.0/Points(*.WRL)\0*.WRL\0"sv;
constexpr std::string_view kNcJapanese = "NCファイル(*.NC)\0*.NC\0すべてのﾌｧｲﾙ(*.*)\0*.*\0"sv;
constexpr std::string_view kNcEnglish = "NC-File(*.NC)\0*.NC\0All(*.*)\0*.*\0"sv;

struct SingleFilter {
  std::string_view japanese, english;
};
// Kinds 0, 1, 4 (open) and 2, 3 (save): one entry each.
constexpr SingleFilter kToolFilter = {"工具設定ﾌｧｲﾙ(*.TTL)\0*.TTL\0"sv, "TTL(*.TTL)\0*.TTL\0"sv};
constexpr SingleFilter kControllerFilter = {"ｺﾝﾄﾛ-ﾗ定義ﾌｧｲﾙ(*.CTL)\0*.CTL\0"sv, "CTL(*.CTL)\0*.CTL\0"sv};
constexpr SingleFilter kMachineFilter = {"機械定義ﾌｧｲﾙ(*.MTL)\0*.MTL\0"sv, "MTL(*.MTL)\0*.MTL\0"sv};
constexpr SingleFilter kPointNcFilter = {"出力NCﾃﾞ-ﾀﾌｧｲﾙ(*.NC)\0*.NC\0"sv, "NC-data File(*.NC)\0*.NC\0"sv};
constexpr SingleFilter kImageFilter = {"画像ﾌｧｲﾙ(*.PNG)\0*.PNG\0"sv, "Image File(*.PNG)\0*.PNG\0"sv};

// Indexed directly by the open kind, so the empty pair at 3 has to stay: it keeps kinds 4 and 5 on
// their own titles.
constexpr TextPair kOpenTitles[6] = {
    {"TTL", "工具設定ファイル"},  {"CTL", "コントローラ定義ファイル"}, {"DMF", "被切削材定義ファイル"},
    {"", ""},                     {"MTL", "機械定義ファイル"},          {"Basis Model", "基準形状ファイル"},
};
constexpr TextPair kSaveTitles[4] = {
    {"", ""}, {"Save Work", "形状データを保存"}, {"Save NC-data", "NCデータを保存"}, {"Save Image", "画像保存"}};
constexpr TextPair kNcTitle = {"NC DATA FILE", "NCデータファイル"};
constexpr TextPair kUserEntry = {"user specified files", "ユーザー指定"};
constexpr TextPair kSwingOk = {"&GO", "これを振る"};
constexpr TextPair kReverseOk = {"&Reverse", "これを反転"};
constexpr TextPair kBasisOk = {"&OK", "これを基準に"};
constexpr TextPair kMergeOk = {"&Merge", "これをマージ"};

std::string_view Pick(const SingleFilter& f) { return english_texts ? f.english : f.japanese; }

std::string_view OpenFilterBase(int32_t kind) {
  switch (kind) {
    case OPEN_TOOL_FILE: return Pick(kToolFilter);
    case OPEN_CONTROLLER_FILE: return Pick(kControllerFilter);
    case OPEN_MACHINE_FILE: return Pick(kMachineFilter);
    default: return ModelFilterList(english_texts);
  }
}

std::string_view SaveFilterBase(int32_t kind) {
  switch (kind) {
    case SAVE_POINT_NC: return Pick(kPointNcFilter);
    case SAVE_IMAGE: return Pick(kImageFilter);
    default: return WorkSaveFilterList(english_texts);
  }
}

// Answers yes or no, not how many: 1 as soon as one slot has a module.
int LoadedSlots(const PluginFilterSlot slots[3]) {
  for (int k = 0; k < 3; ++k)
    if (slots[k].module) return 1;
  return 0;
}

// A base list with the loaded plug-ins' entries, ended by its own NUL.
std::string FilterWithPlugins(std::string_view base, const PluginFilterSlot slots[3]) {
  // A base list ends with the single NUL of its last pattern; one more gives the double NUL that
  // closes a filter list.
  if (!LoadedSlots(slots)) return std::string(base) + '\0';
  // The base goes in without its last NUL, because AppendPluginFilters writes a NUL before each
  // entry. Otherwise two NULs would meet and close the list ahead of the first plug-in. A base
  // "A\0*.a\0" has 6 bytes, of which 5 are passed on.
  return AppendPluginFilters(base.size() - 1, 3, slots, base);
}

// Stops at the capacity as well as at a NUL, so an array filled to its last byte is not read past
// its end.
std::string BoundedText(const char* bytes, size_t capacity) {
  size_t n = 0;
  while (n < capacity && bytes[n]) ++n;
  return std::string(bytes, n);
}

// The loaded plug-ins' descriptions and suffixes, as the plug-in table holds
// them once they are initialised (a kind with none loaded keeps what was set).
void SyncPluginFilters() {
  struct Kind {
    PluginKind kind;
    PluginFilterSlot* slots;
    const char (*descriptions)[KR_TEXT_BYTES];
    const char (*suffixes)[KR_SUFFIX_BYTES];
  };
  const Kind kinds[3] = {
      {PLUGIN_READ, plugin_filters.reader, plugin_table.read_description, plugin_table.read_suffix},
      {PLUGIN_LOAD, plugin_filters.loader, plugin_table.load_description, plugin_table.load_suffix},
      {PLUGIN_SAVE, plugin_filters.saver, plugin_table.save_description, plugin_table.save_suffix},
  };
  for (const Kind& k : kinds) {
    // With no plug-in of this kind the slots are left untouched, so entries set by other means
    // survive.
    if (plugin_table.count[k.kind] <= 0) continue;
    for (int32_t s = 0; s < 3; ++s) {
      PluginFilterSlot& slot = k.slots[s];
      // Cleared before the usability test, so a slot that is no longer usable ends up with a null
      // module and drops out of the lists. The zeroed arrays also supply the NUL after the bytes
      // copied below.
      slot = PluginFilterSlot();
      if (!PluginSlotUsable(k.kind, s)) continue;
      slot.module = plugin_table.module[k.kind][s];
      const std::string d = BoundedText(k.descriptions[s], KR_TEXT_BYTES);
      const std::string x = BoundedText(k.suffixes[s], KR_SUFFIX_BYTES);
      // At most 49 of the 50 bytes are filled, which leaves the last one NUL, and the cut falls
      // back to a whole character so that no two-byte character is split. The suffix below is cut
      // at 9 bytes in the same way, but by length alone.
      std::memcpy(slot.description, d.data(), Cp932SafeCutLength(d, sizeof slot.description - 1));
      std::memcpy(slot.extensions, x.data(), std::min(x.size(), sizeof slot.extensions - 1));
    }
  }
}

bool ValidKind(int32_t kind, int32_t lo, int32_t hi) { return kind >= lo && kind <= hi; }

// A chosen name must fit the 256-byte path buffers of the file commands.
bool UsablePath(const std::string& path) { return !path.empty() && path.size() < FILE_PATH_CAPACITY; }

}  // namespace

std::string_view ModelFilterList(int english) { return english ? kModelEnglish : kModelJapanese; }
std::string_view WorkSaveFilterList(int english) { return english ? kSaveEnglish : kSaveJapanese; }
std::string_view NcFilterList(int english) { return english ? kNcEnglish : kNcJapanese; }

void ResetFileDialogState() {
  file_dialog_state = FileDialogState();
  plugin_filters = PluginFilterTable();
}

// ".abc" becomes "*.abc" and returns 5; ".a;.b" becomes "*.a;*.b" and returns 7. In a list the
// star goes in at each dot, so a suffix without a dot gets none. The length is returned even when
// out is null.
size_t BuildFilterPattern(std::string* out, std::string_view extensions) {
  std::string p;
  if (extensions.find(';') == std::string_view::npos) {
    p = "*";
    p += extensions;
  } else {
    for (char c : extensions) {
      if (c == '.') p += '*';
      p += c;
    }
  }
  if (out) *out = p;
  return p.size();
}

int MatchesExtensionList(const void* module, std::string_view name_end, std::string_view extensions) {
  if (!module) return 0;
  size_t at = 0;
  // For ".a;.b" the passes take bytes 0 to 1, then 3 to 4; the position then becomes 6, past the
  // size of 5, and the loop ends.
  while (at <= extensions.size()) {
    size_t end = extensions.find(';', at);
    if (end == std::string_view::npos) end = extensions.size();
    std::string_view suffix = extensions.substr(at, end - at);
    // Empty parts, from an empty list or a stray ';', are skipped, since every name ends with an
    // empty suffix and would match.
    if (!suffix.empty() && EndsWithIgnoreCaseAscii(name_end, suffix)) return 1;
    at = end + 1;
  }
  return 0;
}

std::string AppendPluginFilters(size_t base_length, int32_t slot_count, const PluginFilterSlot slots[3],
                                std::string_view base) {
  std::string out(base.substr(0, std::min(base_length, base.size())));
  for (int32_t k = 0; k < slot_count && k < 3; ++k) {
    if (!slots[k].module) continue;
    std::string pattern;
    BuildFilterPattern(&pattern, BoundedText(slots[k].extensions, sizeof slots[k].extensions));
    out += '\0';
    out += BoundedText(slots[k].description, sizeof slots[k].description);
    out += '\0';
    out += pattern;
  }
  // The first NUL ends the last pattern, the second closes the whole list.
  out += '\0';
  out += '\0';
  return out;
}

std::string SplitDirectoryFromPath(std::string_view path) {
  // Either separator (the dialogs here give '/'), never the trail byte of a
  // two-byte character.
  size_t slash = std::string_view::npos;
  for (size_t k = 0; k < path.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(path[k]);
    // The trail byte of a CP932 character can be 5C, the code of the backslash, as in 表 (95 5C).
    // Skipping both bytes of the pair keeps such a name from being cut in the middle.
    if (IsCp932LeadByte(c) && k + 1 < path.size()) {
      ++k;
      continue;
    }
    if (c == '\\' || c == '/') slash = k;
  }
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash));
}

void CustomiseFileDialog(FileDialogRequest* request) {
  if (!request) return;
  const TextPair* ok = swing_load                       ? &kSwingOk
                       : file_dialog_state.reverse_load ? &kReverseOk
                       : file_dialog_state.basis_load   ? &kBasisOk
                       : merge_load                     ? &kMergeOk
                                                        : nullptr;
  if (ok) request->ok_text = PickText(*ok);
  // The flag is cleared as the name is handed over, so a later dialog does not receive an old
  // proposal.
  if (file_dialog_state.hook_name_pending == 1) {
    request->file_name = file_dialog_state.hook_proposed_name;
    file_dialog_state.hook_name_pending = 0;
  }
  request->flags |= FILE_DIALOG_HOOKED;
}

int32_t ShowOpenFileDialog(WindowId owner, int32_t kind, std::string* folder, std::string* path) {
  SyncPluginFilters();
  // Kind 3 has to be refused separately, as it lies inside the range but has no dialog. The kind
  // indexes the title and index arrays below, so this test must come before them.
  if (!ValidKind(kind, 0, 5) || kind == 3 || !folder || !path) return 0;
  FileDialogRequest r;
  r.owner = owner;
  r.flags = FILE_DIALOG_MUST_EXIST;
  // 1.
  if (kind == OPEN_BASIS_MODEL && file_commands.file_preset) r.file_name = *path;
  // 2.
  r.title = PickText(kOpenTitles[kind]);
  const std::string_view base = OpenFilterBase(kind);
  r.filter = (kind == OPEN_WORKPIECE || kind == OPEN_BASIS_MODEL) ? FilterWithPlugins(base, plugin_filters.loader)
                                                                  : std::string(base) + '\0';
  // 3.
  r.folder = *folder;
  r.filter_index = file_dialog_state.open_filter_index[kind];
  if (swing_load == 1 || file_dialog_state.reverse_load == 1 || file_dialog_state.basis_load == 1 || merge_load == 1)
    CustomiseFileDialog(&r);
  FileDialogAnswer a;
  // A cancelled dialog, an empty name and a name too long for the path buffers all end here,
  // before folder, path or any remembered index has changed.
  if (ShowFileDialog(r, &a) != 1 || !UsablePath(a.path)) return 0;
  // 4.
  *path = a.path;
  *folder = SplitDirectoryFromPath(a.path);
  // Kinds 0, 1 and 4 have a single filter entry, so there is no choice to remember for them.
  if (kind == OPEN_WORKPIECE) {
    file_dialog_state.open_filter_index[kind] = a.filter_index;
    file_commands.load_format = a.filter_index;
  } else if (kind == OPEN_BASIS_MODEL) {
    // basis_load_format stays the kind of model the loader read (a filter
    // index there would be taken for a file kind).
    file_dialog_state.open_filter_index[kind] = a.filter_index;
  }
  return 1;
}

int32_t ShowSaveFileDialog(WindowId owner, int32_t kind, std::string* folder, std::string* path) {
  SyncPluginFilters();
  if (!ValidKind(kind, 1, 3) || !folder || !path) return 0;
  FileDialogRequest r;
  r.owner = owner;
  r.flags = FILE_DIALOG_SAVE | FILE_DIALOG_OVERWRITE_PROMPT;
  // 1.
  r.title = PickText(kSaveTitles[kind]);
  const std::string_view base = SaveFilterBase(kind);
  r.filter = kind == SAVE_WORKPIECE ? FilterWithPlugins(base, plugin_filters.saver) : std::string(base) + '\0';
  // 2.
  r.file_name = *path;
  r.folder = *folder;
  r.filter_index = file_dialog_state.save_filter_index[kind];
  // 3. Without composition a dotted name would lose its tail to the dialog:
  // the hook writes it instead.
  if (!dwm_available && path->find('.') != std::string::npos) {
    // The name travels through the dialog state: it is stored and marked pending here, the
    // request's own name is emptied, and CustomiseFileDialog puts it back with FILE_DIALOG_HOOKED
    // set. A name without a dot stays in the request as it is.
    file_dialog_state.hook_proposed_name = *path;
    file_dialog_state.hook_name_pending = 1;
    r.file_name.clear();
    CustomiseFileDialog(&r);
  }
  FileDialogAnswer a;
  if (ShowFileDialog(r, &a) != 1 || !UsablePath(a.path)) return 0;
  // 4.
  *path = a.path;
  *folder = SplitDirectoryFromPath(a.path);
  file_commands.save_format = a.filter_index;
  file_dialog_state.save_filter_index[kind] = a.filter_index;
  return 1;
}

int32_t ShowOpenNcDialog(WindowId owner, std::string* folder, std::string* pattern_and_path) {
  SyncPluginFilters();
  if (!folder || !pattern_and_path) return 0;
  FileDialogRequest r;
  r.owner = owner;
  r.flags = FILE_DIALOG_MUST_EXIST;
  // Copied first, because the same string receives the chosen path at the end. On cancel the
  // caller's pattern is still there.
  const std::string pattern = *pattern_and_path;
  const std::string user = PickText(kUserEntry);
  const std::string nc = FilterWithPlugins(NcFilterList(english_texts), plugin_filters.reader);
  // With composition the user's pattern is entry 1 of the list itself and the NC entry is number
  // 2. Without it the pattern goes into custom_filter and the NC entry is number 1 of the list.
  if (dwm_available) {
    std::string entry = user + "(" + pattern + ")";
    entry += '\0';
    entry += pattern;
    entry += '\0';
    r.filter = entry + nc;
  } else {
    r.filter = nc;
    r.custom_filter = user;
    r.custom_filter += '\0';
    r.custom_filter += pattern;
    r.custom_filter += '\0';
  }
  r.folder = *folder;
  r.filter_index = file_dialog_state.nc_filter_index;
  r.title = PickText(kNcTitle);
  FileDialogAnswer a;
  if (ShowFileDialog(r, &a) != 1 || !UsablePath(a.path)) return 0;
  *pattern_and_path = a.path;
  *folder = SplitDirectoryFromPath(a.path);
  file_dialog_state.nc_filter_index = a.filter_index;
  return 1;
}

std::string SaveFilterExtension(int32_t kind, int32_t filter_index) {
  if (!ValidKind(kind, 1, 3)) return {};
  const std::string filter = kind == SAVE_WORKPIECE ? FilterWithPlugins(SaveFilterBase(kind), plugin_filters.saver)
                                                    : std::string(SaveFilterBase(kind)) + '\0';
  const std::vector<FileFilterEntry> entries = SplitFileFilter(filter);
  // Indexes count from 1, as the dialogs return them, so 0 is refused along with anything beyond
  // the last entry.
  if (filter_index < 1 || filter_index > static_cast<int32_t>(entries.size())) return {};
  const FileFilterEntry& e = entries[static_cast<size_t>(filter_index - 1)];
  if (e.patterns.empty()) return {};
  const std::string& p = e.patterns.front();
  // Only a star, a dot and a tail without a second star name a real extension. For kind 1, index 5
  // has "*.WRL" and gives ".WRL"; "*.*" has a star at position 2 and gives "".
  if (p.size() < 2 || p[0] != '*' || p[1] != '.' || p.find('*', 1) != std::string::npos) return {};
  return p.substr(1);
}
