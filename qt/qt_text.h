// Text of the Qt back end: the user-interface font drawn with QPainter into
// the core's 0x00RRGGBB surfaces, and its measure. Both keep small caches
// (the font, the advance of a text, the picture of a text drawn on a
// uniform background), so that the status panel, which writes a value on
// every cutting step, costs a copy where a text was drawn before.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/message_core.h"

int32_t QtDrawUiText(uint32_t* pixels, int32_t stride, int32_t width, int32_t height, const WindowRect& clip, int32_t x,
                     int32_t y, std::string_view cp932_text, uint32_t colour, int32_t opaque, uint32_t background);
void QtMeasureUiText(std::string_view cp932_text, int32_t* width, int32_t* height);
// Drops the caches (before the application goes, or when the font changes).
void ForgetQtTextCaches();
