// The Qt back end's text. See qt_text.h.
#include "qt/qt_text.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "platform/backend.h"
#include "qt/qt_window.h"

namespace {

QString FromCp932(std::string_view text) { return QString::fromStdString(Cp932ToUtf8(text)); }

// Glyphs may reach a little past their box (x to x + advance, y to y +
// font height): this much is drawn around it.
constexpr int32_t kMargin = 4;
constexpr size_t kMaxAdvances = 8192;
constexpr size_t kMaxPicturePixels = size_t{4} << 20;  // 16 MiB of pictures

struct Fonts {
  int32_t height = -1;
  std::unique_ptr<QFont> font;
  std::unique_ptr<QFontMetrics> metrics;
};
Fonts fonts;

// A text drawn on a uniform background: the whole box with its margin.
struct Picture {
  int32_t width = 0, height = 0;  // with the margin on every side
  std::vector<uint32_t> pixels;
};
std::unordered_map<std::string, int32_t> advances;
std::unordered_map<std::string, Picture> pictures;
size_t picture_pixels = 0;

const Fonts& CurrentFonts() {
  const int32_t h = UiFontHeight();
  if (fonts.height != h || !fonts.font) {
    ForgetQtTextCaches();
    fonts.font = std::make_unique<QFont>(QtUiFont());
    fonts.metrics = std::make_unique<QFontMetrics>(*fonts.font);
    fonts.height = h;
  }
  return fonts;
}

int32_t Advance(std::string_view cp932_text) {
  const Fonts& f = CurrentFonts();
  std::string key(cp932_text);
  auto it = advances.find(key);
  if (it != advances.end()) return it->second;
  const int32_t a = f.metrics->horizontalAdvance(FromCp932(cp932_text));
  if (advances.size() >= kMaxAdvances) advances.clear();
  advances.emplace(std::move(key), a);
  return a;
}

// Draws the text straight into the image; the painter leaves 0xFF in the
// unused top byte, which the core keeps at 0, so it is cleared again over
// everything the glyphs may have touched.
void Paint(QImage& image, const QRect& clip, int32_t x, int32_t y, const QString& text, int32_t advance, uint32_t colour,
           int32_t opaque, uint32_t background) {
  const Fonts& f = CurrentFonts();
  {
    QPainter painter(&image);
    painter.setClipRect(clip);
    if (opaque) painter.fillRect(QRect(x, y, advance, UiFontHeight()), QColor::fromRgb(background));
    painter.setFont(*f.font);
    painter.setPen(QColor::fromRgb(colour));
    painter.drawText(QPoint(x, y + f.metrics->ascent()), text);
  }
  const QRect touched =
      QRect(x - 2, y - 2, advance + 4, UiFontHeight() + f.metrics->descent() + 4).intersected(clip);
  for (int32_t row = touched.top(); row <= touched.bottom(); ++row) {
    uint32_t* line = reinterpret_cast<uint32_t*>(image.scanLine(row));
    for (int32_t col = touched.left(); col <= touched.right(); ++col) line[col] &= 0x00FFFFFFu;
  }
}

// The one colour of the surface over `r` (inside the surface), or false.
bool UniformColour(const uint32_t* pixels, int32_t stride, const QRect& r, uint32_t* colour) {
  if (r.isEmpty()) return false;
  const uint32_t c = pixels[static_cast<size_t>(r.top()) * stride + r.left()];
  for (int32_t row = r.top(); row <= r.bottom(); ++row) {
    const uint32_t* line = pixels + static_cast<size_t>(row) * stride;
    for (int32_t col = r.left(); col <= r.right(); ++col)
      if (line[col] != c) return false;
  }
  *colour = c;
  return true;
}

std::string PictureKey(std::string_view text, uint32_t colour, uint32_t background) {
  std::string key;
  key.reserve(text.size() + 9);
  key.append(reinterpret_cast<const char*>(&colour), sizeof colour);
  key.append(reinterpret_cast<const char*>(&background), sizeof background);
  key.push_back('\0');
  key.append(text);
  return key;
}

}  // namespace

int32_t QtDrawUiText(uint32_t* pixels, int32_t stride, int32_t width, int32_t height, const WindowRect& clip_in, int32_t x,
                     int32_t y, std::string_view cp932_text, uint32_t colour, int32_t opaque, uint32_t background) {
  const int32_t advance = Advance(cp932_text);
  if (!pixels || width <= 0 || height <= 0 || stride < width) return advance;
  const QRect clip = QRect(QPoint(clip_in.left, clip_in.top), QPoint(clip_in.right - 1, clip_in.bottom - 1))
                         .intersected(QRect(0, 0, width, height));
  if (clip.isEmpty() || cp932_text.empty()) return advance;
  // The box with its margin; what of it lies in the clip is all the text can change.
  const QRect outer(x - kMargin, y - kMargin, advance + 2 * kMargin,
                    UiFontHeight() + CurrentFonts().metrics->descent() + 2 * kMargin);
  const QRect reach = outer.intersected(clip);
  if (reach.isEmpty()) return advance;
  // On a uniform background the text looks the same wherever it is drawn:
  // its picture is drawn once and copied afterwards.
  uint32_t ground = 0;
  if (opaque || !UniformColour(pixels, stride, reach, &ground)) {
    QImage image(reinterpret_cast<uchar*>(pixels), width, height, static_cast<qsizetype>(stride) * 4,
                 QImage::Format_RGB32);
    Paint(image, clip, x, y, FromCp932(cp932_text), advance, colour, opaque, background);
    return advance;
  }
  const std::string key = PictureKey(cp932_text, colour, ground);
  auto it = pictures.find(key);
  if (it == pictures.end()) {
    Picture p;
    p.width = outer.width();
    p.height = outer.height();
    p.pixels.assign(static_cast<size_t>(p.width) * p.height, ground);
    QImage image(reinterpret_cast<uchar*>(p.pixels.data()), p.width, p.height,
                 static_cast<qsizetype>(p.width) * 4, QImage::Format_RGB32);
    Paint(image, QRect(0, 0, p.width, p.height), kMargin, kMargin, FromCp932(cp932_text), advance, colour, 0, 0);
    if (picture_pixels + p.pixels.size() > kMaxPicturePixels) {
      pictures.clear();
      picture_pixels = 0;
    }
    picture_pixels += p.pixels.size();
    it = pictures.emplace(key, std::move(p)).first;
  }
  const Picture& p = it->second;
  for (int32_t row = reach.top(); row <= reach.bottom(); ++row) {
    const uint32_t* from = p.pixels.data() + static_cast<size_t>(row - outer.top()) * p.width + (reach.left() - outer.left());
    std::copy(from, from + reach.width(), pixels + static_cast<size_t>(row) * stride + reach.left());
  }
  return advance;
}

void QtMeasureUiText(std::string_view cp932_text, int32_t* width, int32_t* height) {
  if (width) *width = Advance(cp932_text);
  if (height) *height = UiFontHeight();
}

void ForgetQtTextCaches() {
  advances.clear();
  pictures.clear();
  picture_pixels = 0;
  fonts.metrics.reset();
  fonts.font.reset();
  fonts.height = -1;
}
