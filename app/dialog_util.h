// Small helpers the dialog procedures of app/ share: the item and
// notification of a MSG_COMMAND, checks and radio rows on the dialog's
// automatic states, number texts, the Cancel button and the warning box.
#pragma once

#include <cstdint>
#include <string>

#include "common/text.h"
#include "platform/message_box.h"
#include "platform/message_core.h"
#include "platform/shell_helpers.h"

namespace dialog_util {

inline int32_t Item(uint64_t wparam) { return static_cast<int32_t>(LowWord(wparam)); }
inline int32_t Code(uint64_t wparam) { return static_cast<int32_t>(HighWord(wparam)); }
inline int32_t Checked(WindowId d, int32_t item) { return GetDialogItemValue(d, item) ? 1 : 0; }
inline void Check(WindowId d, int32_t item, int32_t on) { SetDialogItemValue(d, item, on ? 1 : 0); }
inline const char* Pick(const char* japanese, const char* english) { return english_texts ? english : japanese; }

inline void Warn(WindowId dialog, const char* japanese, const char* english) {
  ShowMessageOwned(dialog, Pick(japanese, english), Pick("警告", "Warning"), BOX_OK | BOX_ICON_WARNING | BOX_TOPMOST);
}

// A file the dialog could not write: the user learns which one and why (the
// reason as the system gives it, in UTF-8); what the dialog edited stays.
inline void WarnFileNotWritten(WindowId dialog, const char* japanese, const char* english, const std::string& path,
                               const std::string& reason) {
  std::string text = Pick(japanese, english);
  text += ":\n" + path;
  if (!reason.empty()) text += "\n(" + Utf8ToCp932(reason) + ")";
  ShowMessageOwned(dialog, text, Pick("警告", "Warning"), BOX_OK | BOX_ICON_WARNING | BOX_TOPMOST);
}

// The radio of `ids` that is set, as its position (-1: none).
inline int32_t ChosenRadio(WindowId d, const int32_t* ids, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (Checked(d, ids[i])) return i;
  return -1;
}
inline void ChooseRadio(WindowId d, const int32_t* ids, int32_t count, int32_t chosen) {
  for (int32_t i = 0; i < count; ++i) Check(d, ids[i], i == chosen);
}

inline std::string Format(const char* format, double v) {
  char buffer[400];  // "%f" of the largest double
  FormatIntoBuffer(buffer, sizeof buffer, format, v);
  return buffer;
}

// A number field read back only when its text differs from what the dialog
// wrote with `format`: the decimals shown never round a value nobody touched.
inline void ReadChangedField(WindowId d, int32_t item, const char* format, double* value) {
  if (GetDialogItemText(d, item) != Format(format, *value)) *value = GetDlgItemDouble(d, item);
}

// Cancel ends the dialog with 0 and nothing stored.
inline int CancelPressed(WindowId dialog, uint32_t kind, uint64_t wparam) {
  if (kind == MSG_COMMAND && Item(wparam) == 2 && Code(wparam) == BN_CLICKED) {
    EndDialogWindow(dialog, 0);
    return 1;
  }
  return 0;
}

}  // namespace dialog_util
