/*
 * Copies, cuts and pastes between a caller's char buffer and the user interface clipboard,
 * returning 1 on success and 0 otherwise.
 */
#include "app/widgets/Clipboard.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Ui.h"

int ClipBpardCtrl(int ctrl, char* text) {
    if (!text) return 0;
    switch (ctrl) {
        case CLIPBOARD_COPY:
        case CLIPBOARD_CUT:
            platform::CurrentUi().SetClipboardText(text);
            return 1;
        case CLIPBOARD_PASTE: {
            if (platform::CurrentUi().ClipboardText().empty()) return 0;
            // Writes up to kClipboardPasteMax bytes plus a terminating zero, so text must hold 512
            // bytes.
            const std::string pasted = platform::PastedText(kClipboardPasteMax);
            std::memcpy(text, pasted.data(), pasted.size());
            text[pasted.size()] = '\0';
            return 1;
        }
        default:
            return 0;
    }
}
