#pragma once
// Copy, paste and cut of a field's or cell's text for the views, through the clipboard of the user
// interface door.

enum CLIPBOARD_CTRL { CLIPBOARD_COPY = 0, CLIPBOARD_PASTE = 1, CLIPBOARD_CUT = 2 };

inline constexpr int kClipboardPasteMax = 511;  // callers pass a buffer of 512 bytes for a paste

// Copy and cut place text (up to its terminating zero) on the clipboard; cut differs only in the caller,
// which empties its field afterwards. Paste copies the clipboard's text, at most 511 bytes of whole
// characters (platform::PastedText), into text and terminates it; FALSE (text unchanged) when the
// clipboard holds no text. Any other operation or a null text: FALSE.
int ClipBpardCtrl(int ctrl, char* text);
