// Dialog templates. Japanese texts are the program's own; English texts are
// those shown under "english_texts". Unnamed labels carry negative ids, unique
// in their dialog. Cells are (row, column) in the item's container.
#include "resources/dialog_templates.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using I = DialogItemTemplate;
constexpr int32_t L = ITEM_LABEL, E = ITEM_EDIT, B = ITEM_BUTTON, D = ITEM_DEFAULT_BUTTON, C = ITEM_CHECK,
                  R = ITEM_RADIO, G = ITEM_GROUP, T = ITEM_TAB, S = ITEM_SWATCH;

// 214: the tool magazine window: the drawn area, then its three buttons.
const I items_214[] = {
    {1000, ITEM_SURFACE, 0, 0, 0, 1, 3, nullptr, nullptr},
    {1016, B, 0, 1, 0, 1, 1, "１番工具", "1-st"},
    {1015, B, 0, 1, 1, 1, 1, "エディタ", "Editor"},
    {1017, B, 0, 1, 2, 1, 1, "工具変更", "Change"},
};

#define OK_CANCEL(row, ok_jp, ok_en)                                       \
  I{1, D, 0, row, 0, 1, 1, ok_jp, ok_en}, I{2, B, 0, row, 1, 1, 1, "キャンセル", "Cancel"}

// 127: the refit of the view after a window size change.
const I items_127[] = {
    {-10, G, 0, 0, 0, 1, 2, "ワークの自動調整", "Auto Resize Work"},
    {124, R, -10, 0, 0, 1, 1, "しない(&N)", "No(&N)"},
    {126, R, -10, 0, 1, 1, 1, "する(&Y)", "Yes(&Y)"},
    OK_CANCEL(1, "OK", "OK"),
};

// 137: the hand tools' sizes.
const I items_137[] = {
    {-1, L, 0, 0, 0, 1, 1, "溶接の高さ(&Y):", "Welding Height(&Y):"},
    {129, E, 0, 0, 1, 1, 1, nullptr, nullptr, 8},
    {-2, L, 0, 1, 0, 1, 1, "溶接の幅(&U):", "Welding Depth(&U):"},
    {130, E, 0, 1, 1, 1, 1, nullptr, nullptr, 8},
    {-3, L, 0, 2, 0, 1, 1, "グラインダーの深さ(&G):", "Grinder Depth(&G):"},
    {131, E, 0, 2, 1, 1, 1, nullptr, nullptr, 8},
    {-4, L, 0, 3, 0, 1, 1, "グラインダーの幅(&I):", "Grinder Width(&I):"},
    {132, E, 0, 3, 1, 1, 1, nullptr, nullptr, 8},
    {-5, L, 0, 4, 0, 1, 1, "ペーパーの深さ(&F):", "Sander Depth(&F):"},
    {133, E, 0, 4, 1, 1, 1, nullptr, nullptr, 8},
    {-6, L, 0, 5, 0, 1, 1, "ペーパーの幅(&E):", "Sander Width(&E):"},
    {134, E, 0, 5, 1, 1, 1, nullptr, nullptr, 8},
    {-7, L, 0, 6, 0, 1, 1, "ブラシの幅(&K):", "Brush Width(&K):"},
    {135, E, 0, 6, 1, 1, 1, nullptr, nullptr, 8},
    {-8, L, 0, 7, 0, 1, 1, "ヘラの幅(&R):", "Hera Width(&R):"},
    {136, E, 0, 7, 1, 1, 1, nullptr, nullptr, 8},
    OK_CANCEL(8, "OK", "OK"),
};

// 139: work pitch and moving pitch.
const I items_139[] = {
    {-1, L, 0, 0, 0, 1, 1, "被切削材の精度(&D) :", "Work Pitch(&D) :"},
    {140, E, 0, 0, 1, 1, 1, nullptr, nullptr, 9},
    {1175, L, 0, 0, 2, 1, 1, "", ""},
    {1171, C, 0, 1, 0, 1, 1, "自動設定(&W)", "Auto Setting(&W)"},
    {-2, L, 0, 1, 1, 1, 1, "( 最大節点数(&N) :", "( Maximum(&N) :"},
    {1172, E, 0, 1, 2, 1, 1, nullptr, nullptr, 10},
    {-3, L, 0, 1, 3, 1, 1, "以下 ,", "Under ,"},
    {-4, L, 0, 2, 1, 1, 1, "最小精度(&E) :", "Minimum Pitch(&E) :"},
    {142, E, 0, 2, 2, 1, 1, nullptr, nullptr, 9},
    {-5, L, 0, 2, 3, 1, 1, ")", ")"},
    {-6, L, 0, 3, 0, 1, 1, "移動ピッチ(&T) :", "Moving Pitch(&T) :"},
    {141, E, 0, 3, 1, 1, 1, nullptr, nullptr, 9},
    {1176, L, 0, 3, 2, 1, 1, "", ""},
    {1173, C, 0, 4, 0, 1, 1, "自動設定(&M)", "Auto Setting(&M)"},
    {-7, L, 0, 4, 1, 1, 1, "( 精度に対する倍率(&R) :", "( Rate per Work Pitch(&R) :"},
    {1174, E, 0, 4, 2, 1, 1, nullptr, nullptr, 9},
    {-8, L, 0, 4, 3, 1, 1, ")", ")"},
    OK_CANCEL(5, "OK", "OK"),
};

// 155: a point; the three labels are set from the axis letters.
const I items_155[] = {
    {1189, L, 0, 0, 0, 1, 1, "X :", nullptr},
    {156, E, 0, 0, 1, 1, 1, nullptr, nullptr, 10},
    {1190, L, 0, 1, 0, 1, 1, "Y :", nullptr},
    {157, E, 0, 1, 1, 1, 1, nullptr, nullptr, 10},
    {1191, L, 0, 2, 0, 1, 1, "Z :", nullptr},
    {158, E, 0, 2, 1, 1, 1, nullptr, nullptr, 10},
    OK_CANCEL(3, "OK", "OK"),
};

// 162: the zoom keys' factor.
const I items_162[] = {
    {-1, L, 0, 0, 0, 1, 1, "拡大／縮小率 :", "Expand Rate :"},
    {164, E, 0, 0, 1, 1, 1, nullptr, nullptr, 8},
    OK_CANCEL(1, "OK", "OK"),
};

// 207: what the program restores and saves at start and exit.
const I items_207[] = {
    {-10, G, 0, 0, 0, 1, 1, "ウィンドウ", "Window"},
    {209, C, -10, 0, 0, 1, 1, "位置とサイズ", "Position and Size"},
    {210, C, -10, 1, 0, 1, 1, "コマンドメニュー", "Command Menu"},
    {213, C, -10, 2, 0, 1, 1, "工具ダイアログ", "Tool Dialog"},
    {-11, G, 0, 0, 1, 1, 1, "色の保存", "Save Color"},
    {211, C, -11, 0, 0, 1, 1, "被切削材の色", "Work Color"},
    {214, C, -11, 1, 0, 1, 1, "工具の色", "Tool Color"},
    {215, C, -11, 2, 0, 1, 1, "線の色", "Line Color"},
    {212, C, -11, 3, 0, 1, 1, "背景色", "Background"},
    OK_CANCEL(1, "OK", "OK"),
};

// 227: what the optimisation run writes.
const I items_227[] = {
    {1231, G, 0, 0, 0, 1, 1, "切削パス", "Cut Path"},
    {1060, R, 1231, 0, 0, 1, 1, "変更しない", "Not Change"},
    {1061, R, 1231, 1, 0, 1, 1, "送り速度の最適化", "Optimize F"},
    {1062, R, 1231, 2, 0, 1, 1, "逃げ(特殊用途)", "Escape(Special usage)"},
    {1232, G, 0, 0, 1, 1, 1, "エアカットパス", "Aircut Path"},
    {1055, R, 1232, 0, 0, 1, 1, "変更しない", "Not Change"},
    {1054, R, 1232, 1, 0, 1, 1, "逃げ", "Escape"},
    {1057, R, 1232, 2, 0, 1, 1, "最大最適化送り", "Max Optimize F"},
    {1056, R, 1232, 3, 0, 1, 1, "機械最大送り", "Max Machine F"},
    {1233, G, 0, 1, 0, 1, 2, "切削データ", "Cut-Data"},
    {1067, R, 1233, 0, 0, 1, 1, "出力しない", "No"},
    {1068, R, 1233, 0, 1, 1, 1, "出力", "Output"},
    {1069, R, 1233, 0, 2, 1, 1, "出力して開く", "Output+Open"},
    {1073, R, 1233, 0, 3, 1, 1, "バイナリファイル", "Binary File"},
    {1074, R, 1233, 0, 4, 1, 1, "バイナリで開く", "Binary+Open"},
    {1257, E, 1233, 1, 0, 1, 4, nullptr, nullptr, 40},
    {1259, C, 1233, 1, 4, 1, 1, "自動命名", "Auto Naming"},
    {1234, G, 0, 2, 0, 1, 2, "最適化NCデータ", "Optimized NC-Data"},
    {1070, R, 1234, 0, 0, 1, 1, "出力しない", "No"},
    {1071, R, 1234, 0, 1, 1, 1, "出力", "Output"},
    {1072, R, 1234, 0, 2, 1, 1, "出力して開く", "Output+Open"},
    {1258, E, 1234, 1, 0, 1, 3, nullptr, nullptr, 40},
    {1260, C, 1234, 1, 3, 1, 1, "自動命名", "Auto Naming"},
    {1262, G, 0, 3, 0, 1, 1, "逃げ高さ", "Escape-H"},
    {1261, E, 1262, 0, 0, 1, 1, nullptr, nullptr, 9},
    {1, D, 0, 4, 0, 1, 1, "実行(&G)", "GO(&G)"},
    {2, B, 0, 4, 1, 1, 1, "キャンセル", "Cancel"},
};

// 234: one page of 20 entries of the D or H table; rows are made below.
std::vector<I> items_234;
// 263: one page of 10 work coordinate systems.
std::vector<I> items_263;

void BuildTablePages() {
  if (!items_234.empty()) return;
  items_234.push_back({1070, T, 0, 0, 0, 1, 2, nullptr, nullptr});
  items_234.push_back({-1, L, 1070, 0, 1, 1, 1, "形状", "Geometry"});
  items_234.push_back({-2, L, 1070, 0, 2, 1, 1, "摩耗", "Wear"});
  for (int16_t i = 1; i <= 20; ++i) {
    items_234.push_back({static_cast<int32_t>(1070 + i), L, 1070, i, 0, 1, 1, "D00", nullptr});
    items_234.push_back({static_cast<int32_t>(1090 + i), E, 1070, i, 1, 1, 1, nullptr, nullptr, 10});
    items_234.push_back({static_cast<int32_t>(1110 + i), E, 1070, i, 2, 1, 1, nullptr, nullptr, 10});
  }
  items_234.push_back({1131, C, 0, 1, 0, 1, 2, "CTLファイルを変更する", "Modify CTL-File"});
  items_234.push_back({1, D, 0, 2, 0, 1, 1, "OK", "OK"});
  items_234.push_back({2, B, 0, 2, 1, 1, 1, "キャンセル", "Cancel"});

  items_263.push_back({1070, T, 0, 0, 0, 1, 2, nullptr, nullptr});
  items_263.push_back({1321, L, 1070, 0, 0, 1, 1, "番号", "No"});
  items_263.push_back({1189, L, 1070, 0, 1, 1, 1, "X ", nullptr});
  items_263.push_back({1190, L, 1070, 0, 2, 1, 1, "Y ", nullptr});
  items_263.push_back({1191, L, 1070, 0, 3, 1, 1, "Z ", nullptr});
  for (int16_t i = 1; i <= 10; ++i) {
    items_263.push_back({static_cast<int32_t>(1279 + i), L, 1070, i, 0, 1, 1, "", nullptr, 8});
    for (int16_t k = 0; k < 3; ++k)
      items_263.push_back({static_cast<int32_t>(1290 + 3 * (i - 1) + k), E, 1070, i, static_cast<int16_t>(1 + k), 1, 1,
                           nullptr, nullptr, 11});
  }
  items_263.push_back({1320, L, 0, 1, 0, 1, 1, "ワーク座標系", "Workpiece Coordnate"});
  items_263.push_back({1131, C, 0, 1, 1, 1, 1, "CTLファイルを変更する", "Modify CTL-File"});
  items_263.push_back({1, D, 0, 2, 0, 1, 1, "OK", "OK"});
  items_263.push_back({2, B, 0, 2, 1, 1, 1, "キャンセル", "Cancel"});
}

// 236: the optional block skip switches.
const I items_236[] = {
    {1168, C, 0, 0, 0, 1, 1, "/", nullptr},  {1169, C, 0, 0, 1, 1, 1, "/1", nullptr},
    {1170, C, 0, 0, 2, 1, 1, "/2", nullptr}, {1171, C, 0, 0, 3, 1, 1, "/3", nullptr},
    {1172, C, 0, 0, 4, 1, 1, "/4", nullptr}, {1173, C, 0, 1, 0, 1, 1, "/5", nullptr},
    {1174, C, 0, 1, 1, 1, 1, "/6", nullptr}, {1175, C, 0, 1, 2, 1, 1, "/7", nullptr},
    {1176, C, 0, 1, 3, 1, 1, "/8", nullptr}, {1177, C, 0, 1, 4, 1, 1, "/9", nullptr},
    {1, D, 0, 2, 0, 1, 2, "OK", "OK"},      {2, B, 0, 2, 2, 1, 2, "キャンセル", "Cancel"},
};

// 217: the discolouration band.
const I items_217[] = {
    {1017, C, 0, 0, 0, 1, 3, "変色域を指定する", "Discoloration Mode"},
    {1204, L, 0, 1, 0, 1, 1, "変色範囲の上限Ｚ値", "Upper Level"},
    {1019, E, 0, 1, 1, 1, 1, nullptr, nullptr, 10},
    {1169, B, 0, 1, 2, 1, 1, "← 計測値より設定", "from Measured Data"},
    {1205, L, 0, 2, 0, 1, 1, "変色範囲の下限Ｚ値", "Lower Level"},
    {1018, E, 0, 2, 1, 1, 1, nullptr, nullptr, 10},
    {1170, B, 0, 2, 2, 1, 1, "← 計測値より設定", "from Measured Data"},
    OK_CANCEL(3, "OK", "OK"),
};

// 218: the display colours, swatch then button per row, in two columns.
std::vector<I> items_218;
struct ColourRow {
  int32_t button, swatch;
  const char *japanese, *english;
};
const ColourRow colour_rows[] = {
    {1023, 1027, "← 被切削材(&W)", "<- Work(&W)"},         {1020, 1030, "← ペン１(&1)", "<- Pen1(&1)"},
    {1021, 1031, "← ペン２(&2)", "<- Pen2(&2)"},           {1022, 1032, "← ペン３(&3)", "<- Pen3(&3)"},
    {1047, 1040, "← ペン４(&4)", "<- Pen4(&4)"},           {1044, 1041, "← ペン５(&5)", "<- Pen5(&5)"},
    {1045, 1042, "← ペン６(&6)", "<- Pen6(&6)"},           {1046, 1043, "← ペン７(&7)", "<- Pen7(&7)"},
    {1038, 1035, "← ｱｯﾌﾟｶｯﾄ部(&U)　", "<- Up-Cut(&U)"},   {1039, 1036, "← ﾀﾞｳﾝｶｯﾄ部(&D)　", "<- Down-Cut(&D)"},
    {1037, 1034, "← 垂直加工部(&V)　", "<- Vertical-Cut(&V)"}, {1025, 1029, "← ペンキ(&P)", "<- Penki(&P)"},
    {1024, 1028, "← 変色域(&Q)", "<- Changing(&C)"},       {1049, 1048, "← 工具有効刃(&T)", "<- Tool-Top(&T)"},
    {1053, 1052, "← 工具無効部(&S)", "<- Tool-Side(&S)"},   {1051, 1050, "← 工具保持具(&H)", "<- Arbor(&H)"},
    {1055, 1054, "← アタッチメント(&A)", "<- Attachment(&A)"}, {1061, 1059, "← 先端パス(&I)", "<- Top Path(&I)"},
    {1063, 1062, "← 制御点パス(&J)", "<- Control Path(&J)"}, {1065, 1064, "← 加工時パス(&K)", "<- Cut Path(&K)"},
    {1067, 1066, "← パス構成点(&C)", "<- Construction(&C)"}, {1058, 1056, "← 差分+側(&+)　", "<- PLUS(&+)"},
    {1060, 1057, "← 差分-側(&-)　", "<- MINUS(&-)"},        {1026, 1033, "← 背景(&B)　", "<- Background(&B)"},
};

void BuildColourTemplate() {
  if (!items_218.empty()) return;
  int16_t n = 0;
  for (const ColourRow& r : colour_rows) {
    const int16_t row = static_cast<int16_t>(n % 12), col = static_cast<int16_t>(2 * (n / 12));
    items_218.push_back({r.swatch, S, 0, row, col, 1, 1, nullptr, nullptr, 4});
    items_218.push_back({r.button, B, 0, row, static_cast<int16_t>(col + 1), 1, 1, r.japanese, r.english});
    ++n;
  }
  items_218.push_back({1351, C, 0, 12, 0, 1, 4, "工具有効刃をペン番号色で表示", "Tool-Top is painted in Pen-color"});
  items_218.push_back({1, D, 0, 13, 1, 1, 1, "OK", "OK"});
  items_218.push_back({2, B, 0, 13, 3, 1, 1, "キャンセル", "Cancel"});
}

// 225: the control-basis-point popup (its texts are those of the window
// the right button opens near the work triad).
const I items_225[] = {
    {2251, L, 0, 0, 0, 1, 2, "現在の制御座標系の原点位置は、", "Control Basis Point is"},
    {2252, L, 0, 1, 0, 1, 2, "機械座標系と同一です。", "same as Machine Basis Point."},
    {2253, L, 0, 2, 0, 1, 1, "Ｘ値＝", "X :"},
    {2256, L, 0, 2, 1, 1, 1, "", nullptr},
    {2254, L, 0, 3, 0, 1, 1, "Ｙ値＝", "Y :"},
    {2257, L, 0, 3, 1, 1, 1, "", nullptr},
    {2255, L, 0, 4, 0, 1, 1, "Ｚ値＝", "Z :"},
    {2258, L, 0, 4, 1, 1, 1, "", nullptr},
    {2259, L, 0, 5, 0, 1, 2, "※機械座標系での位置", "in Machine Coordinate."},
};

// 226: the command palette, four buttons a row in the order of its labels;
// the texts come from the palette labels.
const I items_226[] = {
    {165, B, 0, 0, 0, 1, 1, "初期(&R)", nullptr}, {184, B, 0, 0, 1, 1, 1, "最大(&F)", nullptr},
    {223, B, 0, 0, 2, 1, 1, "ｽﾞｰﾑ(&Z)", nullptr}, {218, B, 0, 0, 3, 1, 1, "拡大(&W)", nullptr},
    {222, B, 0, 1, 0, 1, 1, "縮小(&S)", nullptr}, {175, B, 0, 1, 1, 1, 1, "第１(&1)", nullptr},
    {176, B, 0, 1, 2, 1, 1, "第２(&2)", nullptr}, {177, B, 0, 1, 3, 1, 1, "第３(&3)", nullptr},
    {178, B, 0, 2, 0, 1, 1, "第４(&4)", nullptr}, {217, B, 0, 2, 1, 1, 1, "-15 (&5)", nullptr},
    {214, B, 0, 2, 2, 1, 1, "+15 (&6)", nullptr}, {215, B, 0, 2, 3, 1, 1, "後ろ(&7)", nullptr},
    {216, B, 0, 3, 0, 1, 1, " XZ (&8)", nullptr}, {219, B, 0, 3, 1, 1, 1, " YZ (&9)", nullptr},
    {224, B, 0, 3, 2, 1, 1, " XY (&0)", nullptr}, {182, B, 0, 3, 3, 1, 1, "上側(&U)", nullptr},
    {183, B, 0, 4, 0, 1, 1, "下側(&D)", nullptr}, {185, B, 0, 4, 1, 1, 1, "描画(&P)", nullptr},
    {221, B, 0, 4, 2, 1, 1, "戻す(&C)", nullptr}, {220, B, 0, 4, 3, 1, 1, "保存(&B)", nullptr},
};

template <size_t N>
DialogTemplate Make(int32_t id, const char* jp, const char* en, const I (&items)[N]) {
  return DialogTemplate{id, jp, en, items, N};
}

std::vector<DialogTemplate> all_templates;

}  // namespace

void RegisterDialogTemplates() {
  if (all_templates.empty()) {
    BuildTablePages();
    BuildColourTemplate();
    all_templates = {
        Make(127, "画面サイズ変更時のサイズ調整", "Resize Work by Resizing Window", items_127),
        Make(137, "各パラメータの設定", "Tool Parameter", items_137),
        Make(139, "ピッチの設定", "Setting of Pitch", items_139),
        Make(155, "制御点座標値の設定", "Control Point", items_155),
        Make(162, "拡大／縮小率の設定", "Expand Rate", items_162),
        Make(214, "工具表示", "Tool", items_214),
        Make(207, "起動時の状態設定", "Initial Condition", items_207),
        Make(227, "NCデータ最適化", "Optimize NC-Data", items_227),
        DialogTemplate{234, "工具長補正値(H-CODE)設定", "Setting of H-CODE", items_234.data(), items_234.size()},
        Make(236, "オプショナルブロックスキップ", "Optional Block Skip", items_236),
        DialogTemplate{263, "ワーク座標系の設定", "Setting of Workpiece Coordinate", items_263.data(), items_263.size()},
        Make(217, "被切削材変色域の指定", "Discoloration Region in Work", items_217),
        DialogTemplate{218, "色の設定", "Setting of Color", items_218.data(), items_218.size()},
        Make(225, "制御座標系", "Control Basis Point", items_225),
        Make(226, "メニュー", "Menu", items_226),
    };
  }
  for (const DialogTemplate& t : all_templates) RegisterDialogTemplate(&t);
  RegisterWorkDialogTemplates();
}
