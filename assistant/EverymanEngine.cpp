// The assistant's model: key tables from the current definition, the pages, and the text and S-record
// files in the memory editor's forms.
#include "assistant/EverymanEngine.h"

#include <algorithm>
#include <cstdio>

#include "definitions/XmlFile.h"
#include "memory/MemConvert.h"
#include "memory/MemEditor.h"
#include "platform/AppFolder.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

// The text format is chosen by an extension that begins with "txt", in either case.
bool IsTextName(const std::string& path) {
    return platform::LowerText(platform::ExtensionOf(path)).compare(0, 3, "txt") == 0;
}

std::vector<platform::FileFilter> Filters() {
    return {{.description = "Text File(*.txt)", .patterns = {"*.txt"}},
            {.description = "mot File(*.mot)", .patterns = {"*.mot"}},
            {.description = "All File(*.*)", .patterns = {"*.*"}, .extension = "mot"}};
}

// Both dialogs preselect the S-record filter.
platform::FileDialog Dialog() {
    return {.initial = "*.mot", .filters = Filters(), .preselected = size_t(CEverymanEngine::Filter::Mot)};
}

}  // namespace

CEverymanEngine::CEverymanEngine(IEverymanSink* sink)
    : image(EGUI_IMAGE_SIZE, 0x00), sourced(EGUI_IMAGE_SIZE, false), sink_(sink) {
    memDoc_ = std::make_unique<CMemDoc>();
    memDoc_->OnNewDocument();
    memEditor_ = std::make_unique<CMemEditor>(*memDoc_);
    memEditor_->OnInitialUpdate();
    memEditor_->radix = RADIX_HEX;  // the assistant's text files hold hexadecimal values
    const MEM_DOC_AREA& fixed = memDoc_->Area(DISP_VIEW_FIXED);
    fixedStart = fixed.start;
    fixedEnd = fixed.end;
    fixedSize = fixed.size;
    keys = EguiMatchKeys(ParamLayout(XmlFile, AREA_FIXED), fixedSize);
    const std::string device = XmlFile.curInfo.Device;
    for (int page = 0; page < EGUI_PAGE_COUNT; ++page) pages.emplace_back(page, device);
    for (CEguiPage& p : pages) p.SetKeys(&keys);
}

CEverymanEngine::~CEverymanEngine() { worker_.Join(); }

void CEverymanEngine::Notify(bool pagesChanged) {
    if (sink_ == nullptr) return;
    if (pagesChanged) sink_->PagesChanged();
    sink_->StatusChanged();
}

void CEverymanEngine::OnInitialUpdate() {
    if (!keys.Complete()) platform::Message(keys.problem);
}

void CEverymanEngine::SetParamToChildDlg() {
    const EGUI_RECORDS records = EguiDecode(image, keys);
    for (CEguiPage& p : pages) p.SetEditParams(records[size_t(p.Page())]);
}

bool CEverymanEngine::GetParamFromChildDlg(std::string* why) {
    EGUI_RECORDS records = EguiDecode(image, keys);
    for (const CEguiPage& p : pages)
        if (!p.GetEditParams(records[size_t(p.Page())])) {
            if (why != nullptr) *why = kEguiNoParameters;
            return false;
        }
    std::string problem;
    if (!keys.Complete()) problem = keys.problem;
    if (problem.empty() && EguiEncode(records, keys, image, problem)) {
        // The pages show what was read or imported, or what the user typed; before either they are empty.
        if (loaded) {
            for (const ST_EGUI_KEY& k : keys.page)
                if (EguiEncodes(k)) MarkSourced(k.offset, k.size);
            for (const ST_EGUI_KEY& k : keys.derived)
                if (EguiEncodes(k)) MarkSourced(k.offset, k.size);
        }
        return true;
    }
    if (why != nullptr) *why = problem;
    return false;
}

void CEverymanEngine::MarkSourced(int offset, int size) {
    const int end = std::min(offset + size, int(sourced.size()));
    for (int i = std::max(offset, 0); i < end; ++i) sourced[size_t(i)] = true;
}

void CEverymanEngine::CtrlReadOnlyOfChildDlg(bool lock) {
    for (CEguiPage& p : pages) p.ReadOnlyCtrl(lock);
}

// ---------------------------------------------------------------------------------------------------------
// Files

void CEverymanEngine::PrimeEditor() {
    CMemEditor& e = *memEditor_;
    const MEM_DOC_AREA& a = e.Area(DISP_VIEW_FIXED);
    std::copy_n(image.begin(), std::min(fixedSize, EGUI_IMAGE_SIZE), e.image.begin() + a.offset);
    e.shownArea = DISP_VIEW_FIXED;
    e.readFlag[DISP_VIEW_FIXED] = 1;
    e.EmptyCheck(DISP_VIEW_FIXED);
    e.ClearImportResult(DISP_VIEW_FIXED);
}

std::vector<uint8_t> CEverymanEngine::EditorBytes() const {
    const MEM_DOC_AREA& a = memEditor_->Area(DISP_VIEW_FIXED);
    std::vector<uint8_t> out = image;
    std::copy_n(memEditor_->image.begin() + a.offset, std::min(fixedSize, EGUI_IMAGE_SIZE), out.begin());
    return out;
}

std::string CEverymanEngine::KeyParamsText(const std::function<bool(const ST_MEM_PARAM_INFO&)>& test) const {
    const MEM_DOC_AREA& a = memEditor_->Area(DISP_VIEW_FIXED);
    std::string names;
    auto check = [&](const ST_EGUI_KEY& k) {
        for (const ST_MEM_PARAM_INFO& p : a.params)
            if (a.OffsetOf(p) == k.offset && test(p)) names += std::string("\n - ") + p.name;
    };
    for (const ST_EGUI_KEY& k : keys.page) check(k);
    for (const ST_EGUI_KEY& k : keys.derived) check(k);
    return names;
}

void CEverymanEngine::CommitImport(const std::vector<uint8_t>& bytes,
                                   const std::vector<const ST_EGUI_KEY*>& kept) {
    // The page entries of values the file did not give stay as the user left them, encoded or not.
    std::vector<std::string> entries;
    for (const ST_EGUI_KEY* k : kept) entries.push_back(pages[size_t(k->page)].ItemEntry(k->item));
    image = bytes;
    loaded = true;
    SetParamToChildDlg();
    for (size_t i = 0; i < kept.size(); ++i)
        pages[size_t(kept[i]->page)].SetItemEntry(kept[i]->item, entries[i]);
    CtrlReadOnlyOfChildDlg(false);
    writeEnabled = true;
    Notify(true);
}

int CEverymanEngine::ReadTextFile_Convert(const std::string& text) {
    PrimeEditor();
    // The editor names the values it refused in its own box; they keep their values as well.
    if (!memEditor_->ReadTextFile_Convert(text)) return 0;
    const MEM_DOC_AREA& a = memEditor_->Area(DISP_VIEW_FIXED);
    std::vector<bool> refused(a.params.size(), false);
    for (const MEM_REFUSED_VALUE& r : memEditor_->importRefused)
        if (r.param >= 0) refused[size_t(r.param)] = true;
    auto keeps = [&](const ST_MEM_PARAM_INFO& p) {
        return !p.importMatched || refused[size_t(&p - a.params.data())];
    };
    const std::string missing = KeyParamsText([](const ST_MEM_PARAM_INFO& p) { return !p.importMatched; });
    if (!loaded && !KeyParamsText(keeps).empty()) {
        // Nothing was read before: the values not taken would be written as whatever the empty image holds.
        std::string text =
            missing.empty() ? "" : "The file holds no value for these parameters:" + missing + "\n";
        const std::string refusedKeys =
            KeyParamsText([&](const ST_MEM_PARAM_INFO& p) { return keeps(p) && p.importMatched; });
        if (!refusedKeys.empty())
            text += "The file's values of these parameters were refused:" + refusedKeys + "\n";
        platform::Message(text +
                          "Read the gauge first, or import a file that holds them.\nNothing was imported.");
        return 0;
    }
    if (!missing.empty())
        platform::Message("The file holds no value for these parameters; they keep their values:" + missing);
    std::vector<const ST_EGUI_KEY*> kept;
    for (const ST_EGUI_KEY& k : keys.page)
        for (const ST_MEM_PARAM_INFO& p : a.params)
            if (a.OffsetOf(p) == k.offset && keeps(p)) kept.push_back(&k);
    for (const ST_MEM_PARAM_INFO& p : a.params)
        if (!keeps(p) && MemImportStores(p, false)) MarkSourced(a.OffsetOf(p), p.size);
    CommitImport(EditorBytes(), kept);
    return 1;
}

int CEverymanEngine::ReadMotFile(const std::string& text) {
    PrimeEditor();
    // Each record's bytes of the Fixed area are stored; every byte the file does not give keeps its value.
    std::vector<bool> held;
    if (!memEditor_->MergeSRecord(text, held)) return 0;
    // Every byte of the area the file lacks is counted, whichever parameter holds it; the page entries
    // fed by such bytes are named.
    int absent = 0;
    for (int i = 0; i < fixedSize && i < int(held.size()); ++i) absent += held[size_t(i)] ? 0 : 1;
    std::string names;
    std::vector<const ST_EGUI_KEY*> kept;
    for (const ST_EGUI_KEY& k : keys.page) {
        bool lacks = false;
        for (int i = k.offset; i < k.offset + k.size && i < int(held.size()); ++i)
            lacks = lacks || !held[size_t(i)];
        if (!lacks) continue;
        names += "\n - " + k.name;
        kept.push_back(&k);
    }
    const std::string lacking =
        MemFormat("The file does not hold %d bytes of the Fixed data area", absent) +
        (names.empty() ? std::string() : "; these parameters use some of them:" + names);
    if (!names.empty() && !loaded) {
        // Nothing was read before: a page entry would show a value neither the gauge nor the file gave (the
        // write keeps the gauge's own value of any other byte the file lacks).
        platform::Message(lacking +
                          "\nRead the gauge first, or import a file that holds them.\nNothing was imported.");
        return 0;
    }
    if (absent > 0) platform::Message(lacking + "\nThey keep their values.");
    if (absent == 0) unitSource.reset();  // no byte of the unit read is left
    for (size_t i = 0; i < held.size(); ++i)
        if (held[i]) MarkSourced(int(i), 1);
    CommitImport(EditorBytes(), kept);
    return 1;
}

int CEverymanEngine::SaveTextFile(std::string& out) {
    PrimeEditor();
    return memEditor_->SaveTextFile(out);
}

int CEverymanEngine::SaveMotFile(std::string& out) {
    PrimeEditor();
    return memEditor_->SaveMotFile(out);
}

bool CEverymanEngine::ImportFrom(const std::string& path) {
    std::string text;
    if (!platform::ReadWholeFile(path, text)) {
        platform::Message(platform::FileReadFailureText("Data file could't open", path));
        return false;
    }
    const bool ok = (IsTextName(path) ? ReadTextFile_Convert(text) : ReadMotFile(text)) != 0;
    if (!ok) platform::Message("Read file error");
    return ok;
}

bool CEverymanEngine::ExportTo(const std::string& chosen, Filter filter) {
    std::string path = chosen;
    if (platform::FileNameOf(path).find('.') == std::string_view::npos)
        path += filter == Filter::Text ? ".txt" : ".mot";
    std::string out;
    // The whole content is made before the file is opened: a refused export leaves an old file as it was.
    bool ok = (IsTextName(path) ? SaveTextFile(out) : SaveMotFile(out)) != 0;
    if (!ok) {
        platform::Message("Write file error!");
        return false;
    }
    const platform::FileWrite written = platform::WriteWholeFile(path, out);
    if (written == platform::FileWrite::Written) return true;
    platform::Message(platform::FileFailureText(
        written == platform::FileWrite::NotOpened ? "Data file could't open" : "Write file error!", path));
    return false;
}

void CEverymanEngine::OnBtnImport() {
    if (Running() || fileBusy_) {
        platform::Message(kEguiBusy);
        return;
    }
    // The pages stay as they were unless the import succeeds.
    std::vector<bool> locks;
    for (const CEguiPage& p : pages) locks.push_back(p.Locked());
    CtrlReadOnlyOfChildDlg(true);
    fileBusy_ = true;
    const std::string path = platform::CurrentUi().OpenFile(Dialog()).path;
    const bool ok = !path.empty() && keys.Complete() && ImportFrom(path);
    fileBusy_ = false;
    if (!ok)
        for (size_t i = 0; i < pages.size(); ++i) pages[i].ReadOnlyCtrl(locks[i]);
    Notify(true);
}

void CEverymanEngine::OnBtnExport() {
    if (Running() || fileBusy_) {
        platform::Message(kEguiBusy);
        return;
    }
    std::vector<bool> locks;
    for (const CEguiPage& p : pages) locks.push_back(p.Locked());
    CtrlReadOnlyOfChildDlg(true);
    std::string why;
    // A page without a value, or a value that does not fit, is refused as a write refuses it.
    if (!GetParamFromChildDlg(&why)) {
        platform::Message(why);
    } else {
        fileBusy_ = true;
        const platform::FileChoice choice = platform::ChooseSaveFile(Dialog());
        fileBusy_ = false;
        if (!choice.path.empty()) ExportTo(choice.path, Filter(choice.filter));
    }
    for (size_t i = 0; i < pages.size(); ++i) pages[i].ReadOnlyCtrl(locks[i]);
    Notify(true);
}
