// Tool type names. See tool_type_name.h.
#include "cutting/tool_type_name.h"

#include "common/text.h"

// Tests run in priority order and the first match returns: an undefined shape yields the no-tool
// text even when its name is filled, and a stored name hides the type, so only defined tools
// without a name reach the switch.
std::string GetToolTypeName(const ToolShape& shape) {
  if (!shape.defined) return PickText(TextPair{"No Tool", "工具無し"});
  if (!shape.name.empty()) return shape.name;
  switch (shape.type) {
    case TOOL_BALL:
      return PickText(TextPair{"Ball End mill", "ボールエンドミル"});
    case TOOL_FLAT:
      return PickText(TextPair{"Flat End mill", "フラットエンドミル"});
    case TOOL_BULL:
      return PickText(TextPair{"Bull End mill", "ブルエンドミル"});
    case TOOL_TAPER_BALL:
      return PickText(TextPair{"Taper Ball End mill", "テーパーボールエンドミル"});
    case TOOL_VERTICAL:
      return PickText(TextPair{"Vertical Mill", "バーティカルミル"});
    case TOOL_OVAL:
      // An oval whose half diameter falls short of the corner-centre offset
      // is the compound form.
      if (shape.diameter / 2.0f < shape.corner_centre_offset) return PickText(TextPair{"Oval-R Mill", "複合楕円ミル"});
      // With diameter 10 the half is 5: a corner_centre_offset of 6 gives the compound name, while
      // exactly 5 lands here because the test is strict.
      return PickText(TextPair{"Oval Mill", "オーバルミル"});
    case TOOL_T_THROW:
      return PickText(TextPair{"T-Throw", "Tスロー"});
    case TOOL_RADIUS:
      return PickText(TextPair{"Radius Mill", "ラジアスミル"});
    case TOOL_KEGAKI:
      return PickText(TextPair{"Kegaki Tool", "ケガキ工具"});
    default:
      // A type value without its own case ends here.
      return PickText(TextPair{"Other Tool", "その他の工具"});
  }
}
