// Dialog 103: the product, the system it runs on, the work's memory and the
// memory status. Japanese labels are the program's own.
#include "resources/version_dialog_template.h"

namespace {

using I = DialogItemTemplate;
// These letters fill the kind column of the table; L, for example, marks a label.
constexpr int32_t L = ITEM_LABEL, D = ITEM_DEFAULT_BUTTON, B = ITEM_BUTTON, G = ITEM_GROUP;

// Cells count from 0 within their container: 0 is the dialog's own grid, -10 the memory group. In
// that group row 1 is physical and row 2 virtual, column 1 total and column 2 free, so 1275 sits
// under free physical memory.
const I items_103[] = {
    {1088, L, 0, 0, 0, 1, 3, "KIRUTA2000", nullptr},
    {1087, L, 0, 1, 0, 1, 3, "（No Wheel）", nullptr},
    {1089, L, 0, 2, 0, 1, 3, "OS:", nullptr},
    {-1, L, 0, 3, 0, 1, 1, "ワークサイズ", "Work Size"},
    {1279, L, 0, 3, 1, 1, 1, "", nullptr},
    {-2, L, 0, 3, 2, 1, 1, "(KB)", nullptr},
    {-10, G, 0, 4, 0, 1, 3, "メモリ", "Memory"},
    {-3, L, -10, 0, 1, 1, 1, "合計(KB)", "Total(KB)"},
    {-4, L, -10, 0, 2, 1, 1, "空き(KB)", "Free(KB)"},
    {-5, L, -10, 1, 0, 1, 1, "物理メモリ", "Physical"},
    {1274, L, -10, 1, 1, 1, 1, "", nullptr},
    {1275, L, -10, 1, 2, 1, 1, "", nullptr},
    {-6, L, -10, 2, 0, 1, 1, "仮想メモリ", "Virtual"},
    {1276, L, -10, 2, 1, 1, 1, "", nullptr},
    {1277, L, -10, 2, 2, 1, 1, "", nullptr},
    {-7, L, 0, 5, 0, 1, 2, "トップレベルウィンドウ", "Top Level Windows"},
    {1278, L, 0, 5, 2, 1, 1, "", nullptr},
    {1, D, 0, 6, 1, 1, 1, "OK", "OK"},
    {2, B, 0, 6, 2, 1, 1, "キャンセル", "Cancel"},
};

// The count comes from the array itself, 19 here, so a row added above needs no second edit.
const DialogTemplate version_template{VERSION_DIALOG, "バージョン/環境情報", "Version/Environment", items_103,
                                      sizeof items_103 / sizeof items_103[0]};

}  // namespace

// The address passed is that of a file-scope constant, so it stays valid until the program ends.
void RegisterVersionDialogTemplate() { RegisterDialogTemplate(&version_template); }
