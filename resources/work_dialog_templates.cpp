// Dialog templates of the work-definition and workpiece-operation dialogs.
// Labels the program shows alike in both languages ("XMAX", "MIN-X") have
// no English text; unnamed labels carry negative ids, unique per dialog.
#include "resources/dialog_templates.h"

#include <vector>

namespace {

using I = DialogItemTemplate;
// A row gives id, kind, container id, grid row, grid column, row span, column span, Japanese text
// and English text, then for some items one more number. Container 0 is the dialog itself; any
// other value names a group in the same table, whose cells count from 0 again.
constexpr int32_t L = ITEM_LABEL, E = ITEM_EDIT, B = ITEM_BUTTON, D = ITEM_DEFAULT_BUTTON, C = ITEM_CHECK,
                  R = ITEM_RADIO, G = ITEM_GROUP, S = ITEM_SWATCH, V = ITEM_SCROLL;

// The pitch field and the initial control point of 148 and 275, from `row`.
void AddPitchAndControlPoint(std::vector<I>* items, int16_t row, int16_t span) {
  // The label id -90 keeps clear of the callers' own negative ids: 148 uses -1 to -6 and 275 uses
  // -10 to -32.
  items->push_back({-90, L, 0, row, 0, 1, 1, "被切削材の精度 :", "Work Pitch :"});
  items->push_back({140, E, 0, row, 1, 1, 1, nullptr, nullptr, 9});
  items->push_back({1350, B, 0, row, 2, 1, 1, "詳細", "Detail"});
  // The block takes three dialog rows: the pitch at row, this group at row + 1 and the closing
  // buttons at row + 2. So 148 fills rows 2 to 4 and 275 rows 3 to 5. The cast is needed because
  // row + 1 is computed as int.
  items->push_back({1241, G, 0, static_cast<int16_t>(row + 1), 0, 1, span, "初期制御点(保存)", "Initial Control Point(Saved)"});
  items->push_back({1242, R, 1241, 0, 0, 1, 1, "XY-min,Z-max", nullptr});
  items->push_back({1243, R, 1241, 0, 1, 1, 1, "現在位置", "Current Position"});
  items->push_back({1244, R, 1241, 0, 2, 1, 1, "指定", "Specify"});
  items->push_back({1245, B, 1241, 1, 0, 1, 1, "制御点", "Control Point"});
  items->push_back({1246, L, 1241, 1, 1, 1, 2, "", nullptr, 30});
  items->push_back({1, D, 0, static_cast<int16_t>(row + 2), 0, 1, 1, "OK", "OK"});
  items->push_back({2, B, 0, static_cast<int16_t>(row + 2), 2, 1, 1, "キャンセル", "Cancel"});
}

// 148: the work box by its two corners.
std::vector<I> items_148;
// Appends to items_148 without clearing it, so it must run once only. The result is 12 items for
// the corners and 11 from the shared block.
void Build148() {
  const char* names[6] = {"XMAX", "YMAX", "ZMAX", "XMIN", "YMIN", "ZMIN"};
  // Paired with names by index, so both lists must change together. The maxima come first, which
  // puts them in the upper row.
  const int32_t fields[6] = {145, 146, 147, 142, 143, 144};
  for (int16_t k = 0; k < 6; ++k) {
    // Each limit takes a label column and a field column, three pairs to a row. For k = 4, row is
    // 1 and col is 2, so the YMIN label -5 stands in column 2 and its field 143 in column 3.
    const int16_t row = k / 3, col = static_cast<int16_t>(2 * (k % 3));
    items_148.push_back({-1 - k, L, 0, row, col, 1, 1, names[k], nullptr});
    items_148.push_back({fields[k], E, 0, row, static_cast<int16_t>(col + 1), 1, 1, nullptr, nullptr, 9});
  }
  // Rows 0 and 1 are taken by the corners, and 6 spans the three label and field pairs.
  AddPitchAndControlPoint(&items_148, 2, 6);
}

// 275: the block placed against the work origin, per axis a side, a size
// and two margins.
std::vector<I> items_275;
// Lays out one group per axis and derives the ids from the group's id g: g + 1 to g + 3 are the
// radio buttons, g + 5 the size, g + 7 and g + 9 the margins. For Y, g is 1363, which gives
// buttons 1364 to 1366 and fields 1368, 1370 and 1372. Like Build148 it appends.
void Build275() {
  // What differs between the axes. low and high are the two ends, shown on either side of the
  // common centre button; m1 is the margin at the low end and m2 the one at the high end.
  struct Axis {
    int32_t base;
    const char *title_jp, *title_en;
    const char *low_jp, *low_en, *high_jp, *high_en;
    const char *size_jp, *size_en;
    const char *m1_jp, *m1_en, *m2_jp, *m2_en;
  };
  // The bases must stay at least 10 apart because the loop uses ids up to base + 9: X ends at 1362
  // and Y begins at 1363.
  const Axis axes[3] = {
      {1353, "X位置と幅", "X Position and Width", "左", "Left", "右", "Right", "幅:", "Width:", "左余白:",
       "Left Margin:", "右余白:", "Right Margin:"},
      {1363, "Y位置と幅", "Y Position and Width", "手前", "Front", "奥", "Back", "幅:", "Width:", "手前余白:",
       "Front Margin:", "奥余白:", "Back Margin:"},
      {1373, "Z位置と高さ", "Z Position and Height", "下", "Bottom", "上", "Top", "高さ:", "Height:", "下余白:",
       "Bottom Margin:", "上余白:", "Top Margin:"},
  };
  for (int16_t k = 0; k < 3; ++k) {
    const Axis& a = axes[k];
    const int32_t g = a.base;
    // Three label ids per axis, counted downwards: -10 to -12 for X, -20 to -22 for Y, -30 to -32
    // for Z.
    const int32_t label = -10 * (k + 1);
    items_275.push_back({g, G, 0, k, 0, 1, 3, a.title_jp, a.title_en});
    items_275.push_back({g + 1, R, g, 0, 0, 1, 1, a.low_jp, a.low_en});
    items_275.push_back({g + 2, R, g, 0, 1, 1, 1, "中央", "Center"});
    items_275.push_back({g + 3, R, g, 0, 2, 1, 1, a.high_jp, a.high_en});
    items_275.push_back({label, L, g, 1, 0, 1, 1, a.size_jp, a.size_en});
    items_275.push_back({g + 5, E, g, 1, 1, 1, 1, nullptr, nullptr, 9});
    items_275.push_back({label - 1, L, g, 2, 0, 1, 1, a.m1_jp, a.m1_en});
    items_275.push_back({g + 7, E, g, 2, 1, 1, 1, nullptr, nullptr, 9});
    items_275.push_back({label - 2, L, g, 2, 2, 1, 1, a.m2_jp, a.m2_en});
    items_275.push_back({g + 9, E, g, 2, 3, 1, 1, nullptr, nullptr, 9});
  }
  // Row 3 is the first one below the three axis groups.
  AddPitchAndControlPoint(&items_275, 3, 3);
}

// 159: the reversed (pressed) load.
const I items_159[] = {
    {-10, G, 0, 0, 0, 1, 2, "方向", "Direction"},
    {161, R, -10, 0, 0, 1, 1, "X(&X)", nullptr},
    {162, R, -10, 0, 1, 1, 1, "Y(&Y)", nullptr},
    {1330, C, 0, 1, 0, 1, 2, "ペンキを残す", "Keep penki"},
    {1331, C, 0, 2, 0, 1, 2, "ペンの色を残す", "Keep pen color"},
    {1332, C, 0, 3, 0, 1, 2, "切削方向を残す", "Keep cut-direction"},
    {1, D, 0, 4, 0, 1, 1, "実行(&G)", "GO(&G)"},
    {2, B, 0, 4, 1, 1, 1, "キャンセル", "Cancel"},
};

// 201: the offset of the workpiece.
const I items_201[] = {
    {-10, G, 0, 0, 0, 1, 2, "オフセット方向", "Offset Direction"},
    {204, R, -10, 0, 0, 1, 1, "法線(&N)", "Normal(&N)"},
    {205, R, -10, 0, 1, 1, 1, "Z軸(&Z)", "Z-Axis(&Z)"},
    {207, R, -10, 0, 2, 1, 1, "水平(&H)", "Horizon(&H)"},
    {-1, L, 0, 1, 0, 1, 1, "オフセット量:", "Offset Value:"},
    {206, E, 0, 1, 1, 1, 1, nullptr, nullptr, 9},
    {1264, C, 0, 2, 0, 1, 2, "ペンキ部分のみ", "Only Paint Part"},
    {1265, C, 0, 3, 0, 1, 2, "境界をぼかす", "Obscure on Boundary"},
    {1, D, 0, 4, 0, 1, 1, "実行(&G)", "GO(&G)"},
    {2, B, 0, 4, 1, 1, 1, "キャンセル", "Cancel"},
};

// 216: the Z cut and the X/Y window, each limit with its check and arrows.
const I items_216[] = {
    {-1, L, 0, 0, 0, 1, 1, "Zカット値", "Z-Cut VALUE"},
    {1014, E, 0, 0, 1, 1, 2, nullptr, nullptr, 13},
    {1181, C, 0, 0, 3, 1, 3, "カット部を底面まで", "Cut-Part to Bottom"},
    {-2, L, 0, 1, 0, 1, 1, "Z最小値", "Z-Min VALUE"},
    {1019, E, 0, 1, 1, 1, 2, nullptr, nullptr, 13},
    {1182, C, 0, 1, 3, 1, 3, "底部を最小値まで", "Bottom-Part to Minimum"},
    {1255, C, 0, 2, 0, 1, 1, "XMAX", nullptr},
    {1016, E, 0, 2, 1, 1, 1, nullptr, nullptr, 10},
    {1253, V, 0, 2, 2, 1, 1, nullptr, nullptr},
    {1257, C, 0, 2, 3, 1, 1, "XMIN", nullptr},
    {1015, E, 0, 2, 4, 1, 1, nullptr, nullptr, 10},
    {1251, V, 0, 2, 5, 1, 1, nullptr, nullptr},
    {1256, C, 0, 3, 0, 1, 1, "YMAX", nullptr},
    {1018, E, 0, 3, 1, 1, 1, nullptr, nullptr, 10},
    {1254, V, 0, 3, 2, 1, 1, nullptr, nullptr},
    {1258, C, 0, 3, 3, 1, 1, "YMIN", nullptr},
    {1017, E, 0, 3, 4, 1, 1, nullptr, nullptr, 10},
    {1252, V, 0, 3, 5, 1, 1, nullptr, nullptr},
    {1, D, 0, 4, 0, 1, 2, "OK", "OK"},
    {2, B, 0, 4, 3, 1, 2, "キャンセル", "Cancel"},
};

// 219 and 272: the seven pens, button (or radio) with its swatch.
struct PenRow {
  int32_t button, swatch;
  const char *japanese, *english;
};
// The ids do not run in step with the pen number: pen 4 has button 1047 while pens 5 to 7 have
// 1044 to 1046, and the swatches jump from 1032 to 1040. Look a pen up here instead of computing
// 1020 + k. Dialogs 223 and 224 use some of these numbers for other controls, so an id has a
// meaning only together with its dialog.
const PenRow pen_rows[7] = {
    {1020, 1030, "ペン１(&1)", "Pen1(&1)"}, {1021, 1031, "ペン２(&2)", "Pen2(&2)"}, {1022, 1032, "ペン３(&3)", "Pen3(&3)"},
    {1047, 1040, "ペン４(&4)", "Pen4(&4)"}, {1044, 1041, "ペン５(&5)", "Pen5(&5)"}, {1045, 1042, "ペン６(&6)", "Pen6(&6)"},
    {1046, 1043, "ペン７(&7)", "Pen7(&7)"},
};

std::vector<I> items_219, items_272;
// Fills both lists from the same table, so a pen has the same ids in each dialog. It appends too,
// giving 16 items for 219 and 20 for 272.
void BuildPenDialogs() {
  for (int16_t k = 0; k < 7; ++k) {
    const PenRow& p = pen_rows[k];
    items_219.push_back({p.swatch, S, 0, k, 0, 1, 1, nullptr, nullptr, 4});
    items_219.push_back({p.button, B, 0, k, 1, 1, 1, p.japanese, p.english});
    items_272.push_back({p.swatch, S, 0, k, 0, 1, 1, nullptr, nullptr, 4});
    items_272.push_back({p.button, R, 0, k, 1, 1, 2, p.japanese, p.english});
  }
  // 219 has no OK button: besides the pens it offers this one and Cancel.
  items_219.push_back({1024, B, 0, 7, 1, 1, 1, "全部はがす(&A)", "Clear All(&A)"});
  items_219.push_back({2, B, 0, 8, 1, 1, 1, "キャンセル", "Cancel"});
  // An eighth choice with its own swatch follows the pens in row 7, so the width goes to row 8 and
  // the closing buttons to row 9.
  items_272.push_back({1029, S, 0, 7, 0, 1, 1, nullptr, nullptr, 4});
  items_272.push_back({1025, R, 0, 7, 1, 1, 2, "ペンキ(&P)", "Penki(&P)"});
  items_272.push_back({-1, L, 0, 8, 0, 1, 2, "幅 : ", "Width : "});
  items_272.push_back({1341, E, 0, 8, 2, 1, 1, nullptr, nullptr, 9});
  items_272.push_back({1, D, 0, 9, 1, 1, 1, "OK", "OK"});
  items_272.push_back({2, B, 0, 9, 2, 1, 1, "キャンセル", "Cancel"});
}

// 220: the removed volume ("立法mm" is the program's own spelling).
const I items_220[] = {
    {-1, L, 0, 0, 0, 1, 1, "体積:", "Volume:"},
    {1036, L, 0, 0, 1, 1, 2, "", nullptr, 24},
    {-2, L, 0, 1, 1, 1, 2, "+ :増加", "+ :Increase"},
    {-3, L, 0, 2, 1, 1, 2, "- :減少", "- :Decrease"},
    {1, D, 0, 3, 1, 1, 1, "OK(&O)", "OK(&O)"},
};

// 223: quarter turns and mirrors.
const I items_223[] = {
    {1040, R, 0, 0, 0, 1, 1, "90(度)", "90(Deg)"},
    {1041, R, 0, 1, 0, 1, 1, "180(度)", "180(Deg)"},
    {1042, R, 0, 2, 0, 1, 1, "-90(度)", "-90(Deg)"},
    {1038, R, 0, 0, 1, 1, 1, "Xミラー", "X-Mirror"},
    {1039, R, 0, 1, 1, 1, 1, "Yミラー", "Y-Mirror"},
    {1, D, 0, 3, 0, 1, 1, "OK", "OK"},
    {2, B, 0, 3, 1, 1, 1, "キャンセル", "Cancel"},
};

// 224: a shift or a new minimum corner.
const I items_224[] = {
    {1043, R, 0, 0, 0, 1, 6, "シフト", "Shift"},
    {-1, L, 0, 1, 0, 1, 1, "X移動量", "X-Move"},
    {1045, E, 0, 1, 1, 1, 1, nullptr, nullptr, 9},
    {-2, L, 0, 1, 2, 1, 1, "Y移動量", "Y-Move"},
    {1046, E, 0, 1, 3, 1, 1, nullptr, nullptr, 9},
    {-3, L, 0, 1, 4, 1, 1, "Z移動量", "Z-Move"},
    {1047, E, 0, 1, 5, 1, 1, nullptr, nullptr, 9},
    {1044, R, 0, 2, 0, 1, 6, "位置", "Position"},
    {-4, L, 0, 3, 0, 1, 1, "MIN-X", nullptr},
    {1048, E, 0, 3, 1, 1, 1, nullptr, nullptr, 9},
    {-5, L, 0, 3, 2, 1, 1, "MIN-Y", nullptr},
    {1050, E, 0, 3, 3, 1, 1, nullptr, nullptr, 9},
    {-6, L, 0, 3, 4, 1, 1, "MIN-Z", nullptr},
    {1049, E, 0, 3, 5, 1, 1, nullptr, nullptr, 9},
    {1, D, 0, 4, 0, 1, 2, "OK", "OK"},
    {2, B, 0, 4, 2, 1, 2, "キャンセル", "Cancel"},
};

// 235: the swung load, axis, centre and angle.
const I items_235[] = {
    {-10, G, 0, 0, 0, 1, 4, "軸(&A)", "Axis(&A)"},
    {1141, R, -10, 0, 0, 1, 1, "X", nullptr},
    {1142, R, -10, 0, 1, 1, 1, "Y", nullptr},
    {1143, R, -10, 0, 2, 1, 1, "Z", nullptr},
    {-11, G, 0, 1, 0, 1, 4, "中心", "Center"},
    {-1, L, -11, 0, 0, 1, 1, "X :", nullptr},
    {1146, E, -11, 0, 1, 1, 1, nullptr, nullptr, 9},
    {-2, L, -11, 0, 2, 1, 1, "Y :", nullptr},
    {1147, E, -11, 0, 3, 1, 1, nullptr, nullptr, 9},
    {-3, L, -11, 0, 4, 1, 1, "Z :", nullptr},
    {1149, E, -11, 0, 5, 1, 1, nullptr, nullptr, 9},
    {-4, L, 0, 2, 0, 1, 1, "角度(&D)", "Angle(&D)"},
    {1148, E, 0, 2, 1, 1, 1, nullptr, nullptr, 9},
    {-5, L, 0, 2, 2, 1, 1, "(度)", "(Deg)"},
    {1, D, 0, 3, 0, 1, 1, "実行(&O)", "GO(&O)"},
    {2, B, 0, 3, 2, 1, 1, "キャンセル", "Cancel"},
};

// 271: painting where the work and the basic model differ.
const I items_271[] = {
    {-10, G, 0, 0, 0, 1, 2, "範囲", "Area"},
    {1322, R, -10, 0, 0, 1, 1, "プラス", "Plus"},
    {1323, R, -10, 0, 1, 1, 1, "マイナス", "Minus"},
    {-1, L, 0, 1, 0, 1, 1, "差分の許容値", "Difference Margin"},
    {1324, E, 0, 1, 1, 1, 1, nullptr, nullptr, 9},
    {-11, G, 0, 2, 0, 1, 2, "色", "Color"},
    {1336, R, -11, 0, 0, 1, 1, "ペンキ", "Penki"},
    {1337, R, -11, 0, 1, 1, 1, "ペン", "Pen"},
    {1338, E, -11, 0, 2, 1, 1, nullptr, nullptr, 3},
    {-12, G, 0, 3, 0, 1, 2, "判定方向", "Check Direction"},
    {1325, R, -12, 0, 0, 1, 1, "高さ", "Height"},
    {1326, R, -12, 0, 1, 1, 1, "法線", "Normal"},
    {-2, L, 0, 4, 0, 1, 1, "幅 : ", "Width : "},
    {1341, E, 0, 4, 1, 1, 1, nullptr, nullptr, 9},
    {1352, C, 0, 5, 0, 1, 2, "元の色を残す", "Keep Original Color"},
    {1, D, 0, 6, 0, 1, 1, "OK", "OK"},
    {2, B, 0, 6, 1, 1, 1, "キャンセル", "Cancel"},
};

// 273: which surface a merge keeps.
const I items_273[] = {
    {1342, R, 0, 0, 0, 1, 1, "高い方", "Higher"},
    {1343, R, 0, 0, 1, 1, 1, "低い方", "Lower"},
    {1, D, 0, 1, 0, 1, 1, "OK", "OK"},
    {2, B, 0, 1, 1, 1, 1, "キャンセル", "Cancel"},
};

// 274: thinning with its size estimate.
const I items_274[] = {
    {-1, L, 0, 0, 0, 1, 1, "間引き数 : ", "Thin Count : "},
    {1000, E, 0, 0, 1, 1, 1, nullptr, nullptr, 6},
    {1349, V, 0, 0, 2, 1, 1, nullptr, nullptr},
    {-10, G, 0, 1, 0, 1, 3, "端の条件", "End Condition"},
    {-11, G, -10, 0, 0, 1, 1, "X端", "X-End"},
    {1004, R, -11, 0, 0, 1, 1, "追加", "Add"},
    {1005, R, -11, 0, 1, 1, 1, "カット", "Cut"},
    {-12, G, -10, 0, 1, 1, 1, "Y端", "Y-End"},
    {1006, R, -12, 0, 0, 1, 1, "追加", "Add"},
    {1007, R, -12, 0, 1, 1, 1, "カット", "Cut"},
    {-2, L, 0, 2, 0, 1, 1, "DMFサイズ =", "DMF Size ="},
    {1008, L, 0, 2, 1, 1, 2, "", nullptr, 16},
    {-3, L, 0, 3, 0, 1, 1, "DMEサイズ >", "DME Size >"},
    {1009, L, 0, 3, 1, 1, 2, "", nullptr, 16},
    {1, D, 0, 4, 0, 1, 1, "OK", "OK"},
    {2, B, 0, 4, 1, 1, 1, "キャンセル", "Cancel"},
};

// Taking the array by reference lets the compiler deduce N, so the count cannot disagree with the
// table; items_273, for example, gives 4.
template <size_t N>
DialogTemplate Make(int32_t id, const char* jp, const char* en, const I (&items)[N]) {
  return DialogTemplate{id, jp, en, items, N};
}
// Passes on the vector's current data pointer and size, not its items. The vector must be complete
// by now and must not grow later, since a reallocation would leave that pointer aimed at freed
// memory.
DialogTemplate Make(int32_t id, const char* jp, const char* en, const std::vector<I>& items) {
  return DialogTemplate{id, jp, en, items.data(), items.size()};
}

// Owns the templates whose addresses go to the dialog host. Adding to it after registration could
// move them and make those addresses stale.
std::vector<DialogTemplate> work_templates;

}  // namespace

// The first call builds the lists and the templates; a later call skips that and passes the same
// addresses again.
void RegisterWorkDialogTemplates() {
  // The builders append, so without this check a second call would turn the 23 items of 148 into
  // 46.
  if (work_templates.empty()) {
    // The builders come before the list below because Make reads pointer and size at once; a
    // vector still empty would give a template with no items.
    Build148();
    Build275();
    BuildPenDialogs();
    work_templates = {
        Make(148, "２点指示による被切削材の定義", "Define Work by 2-Points", items_148),
        Make(159, "反転（プレス）設定", "Reverse Setting", items_159),
        Make(201, "ワークのオフセット", "Offset", items_201),
        Make(216, "XYZ値カット", "XYZ-Cut", items_216),
        Make(219, "はがすペンの色を指定", "Clear Penki", items_219),
        Make(220, "除去体積算出", "Cutting Volume", items_220),
        Make(223, "回転／ミラー", "Rotation and Mirror", items_223),
        Make(224, "移動", "Move", items_224),
        Make(235, "振り指定", "Rotary Method", items_235),
        Make(271, "差分塗り", "Penki of Difference", items_271),
        Make(272, "ペン/ペンキの強調表示", "Emphasis Pen or Penki Color", items_272),
        Make(273, "マージ処理", "Merge Work", items_273),
        Make(274, "間引き", "Thin", items_274),
        Make(275, "ワーク座標原点基準による被切削材定義", "Define Work by Origin Point", items_275),
    };
  }
  // The loop variable has to be a reference: &t is then the address of the element in
  // work_templates, whereas with a copy it would point at a local that is gone after each turn.
  for (const DialogTemplate& t : work_templates) RegisterDialogTemplate(&t);
}
