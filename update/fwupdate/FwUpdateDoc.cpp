/*
 * Connects the firmware-update view's buttons to one package and one sender. The constructor reads
 * the ini options and builds a CFwPackage from the stored layout and those options, plus a sender
 * at the options' slave address; every button reuses that same package. The build buttons check
 * the entries, load S-record files or read a package, fill run_ and start a file worker that makes
 * the records and writes one file. Poll collects the worker's exit code, and FileDone steps the
 * package and starts the next file until run_.count files are made. OnBtnUpdateFw prepares records
 * the same way and runs SendProc on a second worker, which PollSend collects.
 */
#include "update/fwupdate/FwUpdateDoc.h"

#include <filesystem>

#include "app/TVK_RAZA2App.h"
#include "link/Flash.h"
#include "platform/AppFolder.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Ui.h"

namespace {

// Files made by the release button when makeTen is set; one otherwise.
constexpr int kReleaseFiles = 10;
constexpr int kManyFilesDefault = 10000;

std::string Trimmed(const std::string& text) {
    // Only blanks are trimmed; tabs stay.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // Example: "  a b  " gives "a b".
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void Information(const std::string& text) {
    platform::CurrentUi().MessageBox(text, platform::kAppCaption, platform::Buttons::Ok,
                                     platform::Icon::Information);
}

}  // namespace

bool IsPackageBox(const std::string& fileBox) {
    // The text matches anywhere in the box and only in these two spellings; ".Bin" is not a
    // package.
    return fileBox.find(".bin") != std::string::npos || fileBox.find(".BIN") != std::string::npos;
}

CFwUpdateDoc::CFwUpdateDoc()
    : options_(fwpkg::ReadFwOptions(platform::PathIn(fwpkg::kFwIniName))),
      package_(std::make_unique<fwpkg::CFwPackage>(fwpkg::LayoutFromStore(), options_)),
      folder_(platform::AppFolder()),
      sender_(log_, options_.slaveAddress) {
    // The application gets the same address the sender uses.
    theApp.fwUpdateAddress = options_.slaveAddress;
}

CFwUpdateDoc::~CFwUpdateDoc() {
    // Both workers hold raw pointers to package_ and sender_, so they are joined before those
    // members go away.
    fileWorker_.Join();
    sendWorker_.Join();
}

std::string CFwUpdateDoc::Resolve(const std::string& name) const {
    // A name starting with '/' is kept as it is; any other is taken inside folder_.
    return !name.empty() && name[0] == '/' ? name : platform::JoinPath(folder_, name);
}

std::vector<std::string> CFwUpdateDoc::Names(const std::string& fileBox) const {
    const std::string text = Trimmed(fileBox);
    std::vector<std::string> names;
    if (text.empty()) return names;
    // A browsed name with blanks in it is one file.
    std::error_code ec;
    // Only when the whole box is not an existing file is it split at blanks; "a.mot b.mot" gives
    // two paths.
    if (std::filesystem::is_regular_file(Resolve(text), ec)) return {Resolve(text)};
    for (size_t pos = 0; pos < text.size();) {
        const size_t blank = std::min(text.find(' ', pos), text.size());
        // Runs of blanks give no empty names, because a name is added only when blank is past pos.
        if (blank > pos) names.push_back(Resolve(text.substr(pos, blank - pos)));
        pos = blank + 1;
    }
    return names;
}

bool CFwUpdateDoc::TakeBrowsed(const std::string& path, std::string& fileBox) {
    if (path.empty()) return false;
    if (platform::PathTooLong(path)) {
        platform::Message(platform::kPathTooLong);
        return false;
    }
    const std::string name(platform::FileNameOf(path));
    // Example: "/x/y/f.mot" sets folder_ to "/x/y"; a bare name falls back to the application
    // folder.
    folder_ =
        path.size() > name.size() ? path.substr(0, path.size() - name.size() - 1) : platform::AppFolder();
    // A file right under the root leaves an empty folder, taken as "/".
    if (folder_.empty()) folder_ = "/";
    fileBox = name;
    return true;
}

// ---- entered values -------------------------------------------------------------------------------------

bool CFwUpdateDoc::TakeKey(const FW_ENTRY& entry, bool strict) {
    const std::string text = Trimmed(entry.key);
    if (text.empty()) {
        platform::Message("Key number is empty !");
        return false;
    }
    const int key = platform::ParseInt(text);
    // Strict callers refuse an out-of-range key; the others let the user go on.
    if (key < 0 || key > fwpkg::kKeyMax) {
        if (strict) {
            platform::Message("Key number needs to set from 0 to 15 !");
            return false;
        }
        if (platform::Ask("Key number needs to set from 0 to 15.\nDo you continue ?", "Caution",
                          platform::Buttons::OkCancel) != platform::Answer::Ok)
            return false;
    }
    // The key is kept to its low four bits: 17 becomes 1 and -1 becomes 15.
    package_->key = key & 0x0F;
    return true;
}

bool CFwUpdateDoc::TakeVersion(const FW_ENTRY& entry) {
    const std::string text = Trimmed(entry.version);
    if (text.empty()) {
        platform::Message("Package version is empty !");
        return false;
    }
    const size_t dot = text.find('.');
    // A dot with nothing after it is refused: "1." fails, "1.2" passes.
    if (dot == std::string::npos || dot + 1 >= text.size()) {
        platform::Message("Package version is wrong !");
        return false;
    }
    // Each part keeps its low byte: "300.5" gives major 44 and minor 5.
    package_->major = platform::ParseInt(text.substr(0, dot)) & 0xFF;
    package_->minor = platform::ParseInt(text.substr(dot + 1)) & 0xFF;
    return true;
}

bool CFwUpdateDoc::LoadNames(const std::string& fileBox) { return package_->LoadFile(Names(fileBox)); }

bool CFwUpdateDoc::ReadOnePackage(const std::string& fileBox) {
    const std::string text = Trimmed(fileBox);
    const std::vector<std::string> names = Names(text);
    if (names.size() != 1) {
        platform::Message("You need to select only one file !");
        return false;
    }
    // MakeBinary runs only on a read that passed its checks; either way package_ now holds this
    // file's content.
    return package_->ReadFile(names[0]) && package_->MakeBinary();
}

// ---- build buttons --------------------------------------------------------------------------------------

bool CFwUpdateDoc::OnBtnAddSum(const FW_ENTRY& entry) {
    const std::vector<std::string> names = Names(entry.files);
    if (names.empty()) {
        platform::Message("File name is empty !");
        return false;
    }
    // More than one name ends the button with no message.
    if (names.size() > 1) return false;  // the tool takes one file
    return fwpkg::AddSumToMotFile(names[0], package_->Layout(), options_.addSumSwap);
}

bool CFwUpdateDoc::OnBtnVerification(const FW_ENTRY& entry) {
    if (Trimmed(entry.files).empty()) {
        platform::Message("File name is empty !");
        return false;
    }
    if (!ReadOnePackage(entry.files)) {
        platform::CurrentUi().MessageBox("The file has problems.", platform::kAppCaption,
                                         platform::Buttons::Ok, platform::Icon::Warning);
        return false;
    }
    Information(package_->HeaderText());
    return true;
}

bool CFwUpdateDoc::OnBtnMakeRelease(const FW_ENTRY& entry) {
    if (Busy() || !TakeKey(entry, false) || !TakeVersion(entry)) return false;
    if (Trimmed(entry.files).empty()) {
        platform::Message("File name is empty !");
        return false;
    }
    // Files are loaded before the save dialog, so a cancel still leaves the new images in the
    // package.
    if (!LoadNames(entry.files)) return false;
    const std::string chosen = platform::CurrentUi().GetSaveFileName(
        "Save As", platform::JoinPath(folder_, "output_00000.bin"), {{"binary File(*.bin)", {"*.bin"}}});
    if (chosen.empty()) {
        Information("Operation was cancelled.");
        return false;
    }
    if (platform::PathTooLong(chosen)) {
        platform::Message(platform::kPathTooLong);
        return false;
    }
    // run_ is reset only after every check passed, so a refused button leaves a running batch
    // untouched.
    run_ = FILES_RUN{};
    run_.kind = FILES_RUN::Kind::Release;
    run_.running = true;
    run_.count = entry.makeTen ? kReleaseFiles : 1;
    run_.pattern = fwpkg::ReleasePattern(chosen);
    StartFile();
    return true;
}

bool CFwUpdateDoc::OnBtnMake10000Files(const FW_ENTRY& entry) {
    if (Busy()) return false;
    const std::string countText = Trimmed(entry.count);
    const int count = countText.empty() ? kManyFilesDefault : platform::ParseInt(countText);
    // A zero or negative count ends the button with no message.
    if (count <= 0) return false;
    FILES_RUN run;
    run.kind = FILES_RUN::Kind::Many;
    run.running = true;
    run.count = count;
    if (IsPackageBox(entry.files)) {
        if (!ReadOnePackage(entry.files) || !fwpkg::PackagePattern(Names(entry.files)[0], run.pattern))
            return false;
        // Numbering goes on one past the read package's number; built from S-records it starts at
        // 1 instead.
        run.pattern.start += 1;
    } else {
        if (!TakeKey(entry, true) || !TakeVersion(entry)) return false;
        if (Trimmed(entry.files).empty()) {
            platform::Message("File name is empty !");
            return false;
        }
        if (!LoadNames(entry.files)) return false;
        const std::string chosen = platform::CurrentUi().GetSaveFileName(
            "Save As", platform::JoinPath(folder_, "*.bin"), {{"binary File(*.bin)", {"*.bin"}}});
        if (chosen.empty()) {
            Information("Operation was cancelled.");
            return false;
        }
        run.pattern = fwpkg::ManyFilesPattern(chosen);
        run.pattern.start = 1;
    }
    // Built in a local first so any failed step leaves run_ as it was.
    run_ = std::move(run);
    StartFile();
    return true;
}

// ---- the file workers -----------------------------------------------------------------------------------

void CFwUpdateDoc::StartFile() {
    char label[64];
    // made is zero-based and the label one-based: the first file shows "Making file 00001 /
    // 10000." for the default count.
    std::snprintf(label, sizeof label, "Making file %05d / %05d.", run_.made + 1, run_.count);
    if (run_.kind == FILES_RUN::Kind::Many) run_.label = label;
    const std::string path = run_.pattern.Name(run_.pattern.start + unsigned(run_.made));
    // Kept so FileDone can name the file that failed.
    run_.written.push_back(path);
    fwpkg::CFwPackage* package = package_.get();
    fileWorker_.Start([package, path] {
        // A package that would need too many records is reported as a data failure and no file is
        // written.
        if (!package->MakeRecord()) return int(fwpkg::WriteExit::DataFailed);
        return int(package->WritePackage(path));
    });
}

void CFwUpdateDoc::FileDone(int exit) {
    const bool many = run_.kind == FILES_RUN::Kind::Many;
    // Any exit other than Written ends the batch; the many-files run reports it in the label, the
    // release run in a message box.
    if (exit != int(fwpkg::WriteExit::Written)) {
        run_.running = false;
        const std::string text =
            platform::FileFailureText(fwpkg::WriteExitText(fwpkg::WriteExit(exit)), run_.written.back());
        if (many) {
            run_.label = text;
            run_.labelShown = true;
        } else {
            platform::Message(text);
        }
        return;
    }
    ++run_.made;
    run_.labelShown = run_.labelShown || many;
    if (run_.made >= run_.count) {
        run_.running = false;
        if (many)
            run_.label = "Complete !";
        else
            Information("Completed.");
        return;
    }
    // The key and versions are stepped after a good file, so the next file is built from the
    // stepped values.
    if (many)
        package_->StepMany();
    else
        package_->StepRelease();
    StartFile();
}

bool CFwUpdateDoc::Poll() {
    if (!run_.running) return false;
    // A running worker is left alone; only a finished one is joined and handled.
    if (fileWorker_.ExitCode() == platform::Worker::kRunning) return true;
    const int exit = fileWorker_.ExitCode();
    fileWorker_.Join();
    FileDone(exit);
    return run_.running;
}

void CFwUpdateDoc::RunFiles() {
    // Blocks the caller: each pass waits for the current file, and Poll may start the next one.
    while (run_.running) {
        fileWorker_.Join();
        Poll();
    }
}

// ---- the sender -----------------------------------------------------------------------------------------

bool CFwUpdateDoc::OnBtnUpdateFw(const FW_ENTRY& entry) {
    if (Busy()) return false;
    if (Trimmed(entry.files).empty()) {
        platform::Message("File name is empty !");
        return false;
    }
    // A package box is sent as read; any other box is built from S-records and its records made
    // here.
    if (IsPackageBox(entry.files)) {
        if (!ReadOnePackage(entry.files)) return false;
    } else if (!TakeKey(entry, false) || !TakeVersion(entry) || !LoadNames(entry.files) ||
               !package_->MakeRecord()) {
        return false;
    }
    if (!RunStopLoggingGuard(false)) return false;
    sending_ = true;
    fwpkg::CFwPackage* package = package_.get();
    CFwSender* sender = &sender_;
    // The SendExit travels as the worker's int exit code, and PollSend turns it back.
    sendWorker_.Start([sender, package] { return int(sender->SendProc(*package)); });
    return true;
}

bool CFwUpdateDoc::PollSend() {
    if (!sending_) return false;
    if (sendWorker_.ExitCode() == platform::Worker::kRunning) return true;
    sendExit_ = SendExit(sendWorker_.ExitCode());
    sendWorker_.Join();
    sending_ = false;
    return false;
}

void CFwUpdateDoc::WaitSend() {
    // Blocks until the send ends, then collects its exit code into sendExit_.
    sendWorker_.Join();
    PollSend();
}

// The manual commands run on the calling thread and are refused while a worker is busy.
int CFwUpdateDoc::OnBtnReady() { return !Busy() && RunStopLoggingGuard(false) ? sender_.Ready() : 0; }

int CFwUpdateDoc::OnBtnEndOfUpdate() {
    return !Busy() && RunStopLoggingGuard(false) ? sender_.EndOfUpdate() : 0;
}

std::string CFwUpdateDoc::OnBtnStatusRead(uint8_t command) {
    return !Busy() && RunStopLoggingGuard(false) ? sender_.ReadWordBox(command) : "error";
}

std::string CFwUpdateDoc::OnBtnBatteryInfo() {
    return !Busy() && RunStopLoggingGuard(false) ? sender_.BatteryInfoBox() : "error";
}
