#pragma once
// Windows sized from their content, so no text is cut: a dialog is at least as large as its layout asks
// and wide enough for a window manager to show its whole title.
class QAbstractItemView;
class QWidget;

// The width a window needs for its whole title in a title bar: the title in the bold title font, plus
// room for the window icon and the three title buttons.
int TitleBarWidth(const QWidget* window);
// The height of such a title bar.
int TitleBarHeight(const QWidget* window);
// Grows a dialog to its size hint and to its title's width, within the screen it is on.
void FitDialogToContent(QWidget* dialog);
// Makes a list at least as wide as its widest item (with its frame and vertical scroll bar).
void FitListWidthToItems(QAbstractItemView* list);
// From now on every dialog is fitted as it is shown, and shows the ordinary pointer while a busy cursor is
// set. Idempotent.
void InstallDialogFitting();
