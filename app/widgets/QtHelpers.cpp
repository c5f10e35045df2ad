/*
 * Turns COLORREF values and font requests into Qt objects. ScaledFont uses the application's
 * heightScale and fontName only while TheAppAlive() holds. Otherwise it falls back to scale 1 and
 * "MS Shell Dlg", then builds the font through FixedFont.
 */
#include "app/widgets/QtHelpers.h"

#include <cmath>

#include "app/TVK_RAZA2App.h"

// Red sits in the low byte: 0x000000FF gives QColor(255, 0, 0).
QColor ColorRefToQColor(uint32_t color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QFont FixedFont(const char* face, int height, int weight) {
    QFont font(QString::fromUtf8(face));
    // A zero or negative height still gives a 1-pixel font, and the weight is held within Qt's
    // 100..900 range.
    font.setPixelSize(std::max(1, height));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    return font;
}

QFont ScaledFont(int height, int weight) {
    const float scale = TheAppAlive() ? theApp.heightScale : 1.0f;
    const std::string face = TheAppAlive() ? theApp.fontName : "MS Shell Dlg";
    return FixedFont(face.c_str(), static_cast<int>(std::lround(height * scale)), weight);
}
