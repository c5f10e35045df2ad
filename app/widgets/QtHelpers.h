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
// The engines hold text as UTF-8 (file names as the file choices gave them, typed fields, gauge strings
// through EntryStringText): every view shows and takes text through these two, so a name with any
// character goes to the file system as it was chosen (read as Latin-1, "jörg" would come back as another
// path).
inline QString Qs(const std::string& text) { return QString::fromStdString(text); }
inline std::string Ss(const QString& text) { return text.toStdString(); }
