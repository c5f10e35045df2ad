#pragma once
// Small conversions between the tool's conventions and Qt: COLORREF colours, the FONT_NAME face scaled
// by the display factors, and text.
#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>
#include <string>

// COLORREF (0x00BBGGRR) to QColor.
QColor ColorRefToQColor(uint32_t color);
// A font of the face FONT_NAME, height pixels high times heightScale, with a Windows weight (400, 600, 700).
QFont ScaledFont(int height, int weight);
// A font of a fixed face (the mail dialog uses its own), height pixels high, not scaled.
QFont FixedFont(const char* face, int height, int weight);
inline QString Qs(const std::string& text) { return QString::fromStdString(text); }
inline std::string Ss(const QString& text) { return text.toStdString(); }
