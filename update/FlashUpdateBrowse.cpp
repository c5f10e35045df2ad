// The three Browse buttons of the flash update form: several files through the installed Ui, their names
// joined with "," into a file box, and the folder they came from kept for the bare names.
#include "platform/AppFolder.h"
#include "platform/Ui.h"
#include "update/FlashUpdate.h"

namespace {

constexpr const char* kDataFiles =
    "F/W, Data file(*.mot; *.srec; *.fix; *.own;)|*.mot; *.srec; *.fix; *.own;|";

// The chosen files' names, a name without a dot completed with the extension the chosen filter gives
// (ownExtension for the second filter, ".mot" for the others). False when the dialog was cancelled or a
// path is too long (said in a box); nothing is changed then.
bool ChooseFiles(const platform::FileDialog& dialog, const char* ownExtension, std::string& names,
                 std::string& folder) {
    const platform::FileChoice choice = platform::CurrentUi().OpenFile(dialog);
    if (choice.paths.empty()) return false;
    std::string joined, from;
    for (const std::string& path : choice.paths) {
        if (platform::PathTooLong(path)) {
            platform::Message(platform::kPathTooLong);
            return false;
        }
        const size_t slash = path.find_last_of('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.find('.') == std::string::npos) name += choice.filter == 1 ? ownExtension : ".mot";
        joined += (joined.empty() ? "" : ",") + name;
        from = slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    names = joined;
    folder = from;
    return true;
}

}  // namespace

void CFlashUpdateEngine::OnBnClickedButtonBrowse() {
    const FLASH_AREA_ROW& row = AreaRow(checkedArea);
    const platform::FileDialog dialog{
        .initial = "*.mot",
        .filters = platform::ParseFilters(std::string(row.filters) +
                                          "Encrypted File(*.vqf)|*.vqf|All File(*.*)|*.*||"),
        .multiple = true};
    if (ChooseFiles(dialog, row.ownExtension, fileText, folder)) Changed();
}

void CFlashUpdateEngine::OnBnClickedButtonChecksumBrowse() {
    const platform::FileDialog dialog{
        .filters = platform::ParseFilters(std::string(kDataFiles) +
                                          "Encrypted file(*.vqf)|*.vqf|All File(*.*)|*.*||"),
        .multiple = true};
    std::string names;
    if (ChooseFiles(dialog, ".mot", names, folder)) LoadChecksumFiles(names);
}

void CFlashUpdateEngine::OnBnClickedButtonEncFileBrowse() {
    const platform::FileDialog dialog{.initial = "*.mot",
                                      .filters = platform::ParseFilters(std::string(kDataFiles) + "|"),
                                      .multiple = true};
    std::string names, from;
    if (!ChooseFiles(dialog, ".mot", names, from)) return;
    encryptFolder = from;
    encryptFiles = names;
    Changed();
}
