#pragma once
// The tool's pictures, drawn at run time: toolbar buttons, the program icon and the About picture.
#include <QIcon>
#include <QPixmap>

// A 41 x 31 toolbar button of a command; the active function's button stands out.
QPixmap ToolbarButtonPixmap(int command, bool active);
QIcon ToolbarIcon(int command, bool active);
QIcon AppIcon();
QPixmap AboutPicture();
