// Printing through Qt's print support: one printer kept for the program's
// life (landscape at the first print), the print dialog modal to its owner
// under our own modal loop, and the screen's resolution the pictures are
// drawn for. This header includes no Qt.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/message_core.h"

int32_t QtPrintPicture(WindowId owner, std::string_view cp932_document, const uint32_t* pixels, int32_t stride_pixels,
                       int32_t width, int32_t height);
int32_t QtScreenDpi();
void QtFreePrinter();
