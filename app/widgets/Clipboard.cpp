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
            const std::string clip = platform::CurrentUi().ClipboardText();
            if (clip.empty()) return 0;
            // The clipboard's text ends at its first zero, like any text handed over in plain form.
            const size_t n =
                std::min({clip.size(), std::strlen(clip.c_str()), static_cast<size_t>(kClipboardPasteMax)});
            std::memcpy(text, clip.data(), n);
            text[n] = '\0';
            return 1;
        }
        default:
            return 0;
    }
}
