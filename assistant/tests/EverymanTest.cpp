// The assistant against the simulated gauge: read, edit, write; its failures; its files.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "assistant/tests/EverymanWorld.h"
#include "link/BootProtocol.h"
#include "tests/support/SpreadsheetCsv.h"

namespace {

using egui_test::World;

// A World that has not read the gauge yet: the key table must be complete, the initial update
// shows no box and leaves Write disabled, and of the two pages checked only the charge current
// protection page starts locked.
TEST(Everyman, SampleConfigurationHoldsEveryKey) {
    World w;
    EXPECT_TRUE(w.engine->keys.Complete()) << w.engine->keys.problem;
    w.engine->OnInitialUpdate();
    EXPECT_EQ(w.mem.ui.Texts().size(), 0u);
    EXPECT_FALSE(w.engine->writeEnabled);
    EXPECT_TRUE(w.engine->pages[EGUI_PAGE_CHG_CURR_PROT].Locked());
    EXPECT_FALSE(w.engine->pages[EGUI_PAGE_TEMP_CELL].Locked());
}

TEST(Everyman, ReadEditWriteChangesExactlyTheEditedAndDerivedValues) {
    World w;
    w.Read();
    // Every later field check depends on the read, so a failed read stops the test here and prints
    // the last box as its cause.
    ASSERT_EQ(w.engine->lastExitCode, THREAD_EXIT_SUCCESS) << w.mem.ui.LastText();
    EXPECT_EQ(w.engine->statusText, "Complete !");
    EXPECT_TRUE(w.engine->writeEnabled);
    auto& pages = w.engine->pages;
    // The fields show the gauge's values before any edit, such as 6000 for the first charge over
    // current entry; the edits below change that entry to 6500.
    EXPECT_EQ(pages[EGUI_PAGE_CHG_CURR_PROT].Field(0), "6000");
    EXPECT_EQ(pages[EGUI_PAGE_TEMP_PROT].Field(1), "-20");
    EXPECT_EQ(pages[EGUI_PAGE_PACK_SPEC].Field(EGUI_ITEM_MAKER_NAME), "Corvane");
    EXPECT_EQ(pages[EGUI_PAGE_PACK_SPEC].Field(EGUI_ITEM_SLAVE_ADDRESS), "16");
    EXPECT_EQ(pages[EGUI_PAGE_TEMP_CELL].Cell(1, 0).text, "2530");
    EXPECT_EQ(pages[EGUI_PAGE_CAP].Cell(1, 1).text, "3400");

    ASSERT_TRUE(pages[EGUI_PAGE_CHG_CURR_PROT].Enter(0, "6500"));
    ASSERT_TRUE(pages[EGUI_PAGE_BT_CHG].Enter(EGUI_ITEM_CV, "4250"));
    // This edit enters a negative value, -10, in a one-byte field, which checks that signed values
    // are encoded.
    ASSERT_TRUE(pages[EGUI_PAGE_TEMP_PROT].Enter(1, "-10"));
    w.Write();
    ASSERT_EQ(w.engine->lastExitCode, THREAD_EXIT_SUCCESS) << w.mem.ui.LastText();
    // The expected flash starts from the defaults, so any byte changed beyond the four below makes
    // the comparison fail.
    std::vector<uint8_t> expected = w.defaults;
    // Writes value into expected low byte first: 6500 is 0x1964, so offset gets 0x64 and offset+1
    // gets 0x19.
    auto put = [&](int offset, int value, int bytes) {
        for (int i = 0; i < bytes; ++i) expected[size_t(offset + i)] = uint8_t(value >> (8 * i));
    };
    put(w.Offset("Charge Over Current 1"), 6500, 2);
    put(w.Offset("Charging Voltage (per cell)"), 4250, 2);
    // -10 in one byte is 256 - 10 = 246 = 0xF6.
    put(w.Offset("Discharge Over Temperature (L)"), 0xF6, 1);
    // The taper is never entered; it is derived as CV minus FC, here 4250 - 4150 = 100.
    put(w.engine->keys.Derived(EGUI_DERIVED_TAPER)->offset, 100, 2);
    EXPECT_EQ(w.Flash(), expected);
}

TEST(Everyman, UntouchedWriteKeepsTheDefaultsAndDerivesTheTaper) {
    World w;
    w.Read();
    w.Write();
    ASSERT_EQ(w.engine->lastExitCode, THREAD_EXIT_SUCCESS);
    // CV 4200, FC 4150: the sample's taper 50 stays.
    EXPECT_EQ(w.Flash(), w.defaults);
}

// 4096 bytes in pages of 160 are 25 full pages (4000 bytes) and one page of 96 bytes, which starts
// 4000 bytes past 0xD000.
TEST(Everyman, WritePlanCutsPagesOf160Bytes) {
    std::vector<uint8_t> image(4096, 0x5A);
    const EGUI_WRITE_PLAN plan = EguiMakeWritePlan(image.data(), 4096, 0xD000);
    ASSERT_EQ(plan.pages.size(), 26u);
    for (size_t i = 0; i < 25; ++i) EXPECT_EQ(plan.pages[i].length, 160);
    EXPECT_EQ(plan.pages[25].length, 96);
    EXPECT_EQ(plan.pages[25].address, 0xD000 + 25 * 160);
    // A 10-byte image comes out as one page of 12 bytes, and the byte after the data is 0xFF.
    const EGUI_WRITE_PLAN odd = EguiMakeWritePlan(image.data(), 10, 0);
    ASSERT_EQ(odd.pages.size(), 1u);
    EXPECT_EQ(odd.pages[0].length, 12);
    EXPECT_EQ(odd.pages[0].data[10], 0xFF);
}

TEST(Everyman, FailuresTellTheCauseAndWhatTheAreaHolds) {
    struct Case {
        const char* what;
        sim::Fault fault;
        bool write;
        int code;
        const char* text;
    };
    // Every page-data transaction gets a corrupted byte, so the written bytes fail verification
    // after the erase.
    sim::Fault corrupt;
    corrupt.kind = sim::FaultKind::CorruptByte;
    corrupt.command = boot::kCmdPageData;
    corrupt.times = -1;
    corrupt.value = -1;
    // Only the verify case adds that the area is left partly written. The erase case ends after
    // the cause, because the verify case erased first and the erase case did not.
    const Case cases[] = {
        {"verify mismatch", corrupt, true, THREAD_EXIT_VERIFY,
         "Write Failure !!\nFail Cause <Verify Memory>\nThe Fixed data area is left partly written."},
        {"erase refused", sim::Fault::FailCommand(boot::kCmdEraseCode), true, THREAD_EXIT_ERASE,
         "Write Failure !!\nFail Cause <Erase Memory>"},
        {"read fails", sim::Fault::FailCommand(boot::kCmdPageData), false, THREAD_EXIT_READ,
         "Read Failure !!\nFail Cause <Read Memory>"},
    };
    for (const Case& c : cases) {
        World w;
        w.Read();
        // A copy of the image taken before the fault, so the test can see that a failed read or
        // write leaves it as it was.
        const std::vector<uint8_t> shown = w.engine->image;
        w.mem.ui.ClearRecord();
        w.mem.gauge->InjectFault(c.fault);
        if (c.write)
            w.Write();
        else
            w.Read();
        EXPECT_EQ(w.engine->lastExitCode, c.code) << c.what;
        // rfind with position 0 matches only at the start, so this is a prefix test: the box must
        // begin with the case's text.
        EXPECT_EQ(w.mem.ui.LastText().rfind(c.text, 0), 0u) << c.what << ": " << w.mem.ui.LastText();
        EXPECT_EQ(w.engine->statusText, "Error !") << c.what;
        EXPECT_EQ(w.engine->barColor, EGUI_BAR_RED) << c.what;
        EXPECT_EQ(w.engine->image, shown) << c.what;  // a failed read shows nothing half-read
    }
}

TEST(Everyman, RefusalsBeforeTheGauge) {
    World w;
    w.Read();
    w.mem.gauge->ClearLog();
    auto& bt = w.engine->pages[EGUI_PAGE_BT_CHG];
    // With CV at its default 4200, an FC of 4300 gives a taper of 4200 - 4300 = -100, so the write
    // is refused and the box names the taper.
    ASSERT_TRUE(bt.Enter(EGUI_ITEM_FC_VOLTAGE, "4300"));  // above CV: negative taper
    w.engine->OnBtnWrite();
    EXPECT_NE(w.mem.ui.LastText().find("Full Charge Taper Voltage"), std::string::npos)
        << w.mem.ui.LastText();
    ASSERT_TRUE(bt.Enter(EGUI_ITEM_FC_VOLTAGE, "4150"));
    // An empty CV entry makes both Write and Export show kEguiNoParameters.
    ASSERT_TRUE(bt.Enter(EGUI_ITEM_CV, ""));  // a page without a value
    w.engine->OnBtnWrite();
    EXPECT_EQ(w.mem.ui.LastText(), kEguiNoParameters);
    w.engine->OnBtnExport();
    EXPECT_EQ(w.mem.ui.LastText(), kEguiNoParameters);
    EXPECT_TRUE(w.mem.gauge->Log().empty());
    EXPECT_TRUE(w.mem.ui.FileRequests().empty());
}

// The save dialog's chosen filter gives a bare name its extension, and the extension the format.
TEST(Everyman, ExportNameAndFormatFollowTheChosenFilter) {
    struct Case {
        const char* typed;
        std::optional<size_t> filter;  // none: the preselected "mot File"
        const char* written;
        bool text;
    };
    // Filter index 0 is the text filter, 1 the mot filter and 2 all files. A bare name gets .txt
    // under filter 0 and .mot otherwise. A typed extension is kept, and it sets the format
    // whichever filter is chosen: ".TXT" under the mot filter gives text (so upper case counts),
    // and ".dat" under the text filter gives S-records.
    const Case cases[] = {
        {.typed = "params", .filter = 0, .written = "params.txt", .text = true},
        {.typed = "params", .filter = std::nullopt, .written = "params.mot", .text = false},
        {.typed = "params", .filter = 2, .written = "params.mot", .text = false},
        {.typed = "params.TXT", .filter = 1, .written = "params.TXT", .text = true},
        {.typed = "params.dat", .filter = 0, .written = "params.dat", .text = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        World w;
        w.Read();
        // The scripted dialog returns this typed path with this filter index; nullopt leaves the
        // preselected one.
        w.mem.ui.ExpectFile(w.mem.dir.Path() + "/" + c.typed, c.filter);
        w.engine->OnBtnExport();
        const auto requests = w.mem.ui.FileRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].initial, "*.mot");
        EXPECT_EQ(requests[0].preselected, 1u);
        std::vector<std::string> names;
        for (const platform::FileFilter& f : requests[0].filters) names.push_back(f.description);
        EXPECT_EQ(names, (std::vector<std::string>{"Text File(*.txt)", "mot File(*.mot)", "All File(*.*)"}));
        const std::string text = memtest::ReadFile(w.mem.dir.Path() + "/" + c.written);
        EXPECT_EQ(text.rfind(c.text ? "* Corvane Electronics Corp. Fixed data File\n" : "S0", 0), 0u)
            << text.substr(0, 40);
        // When an extension was added, no file may also appear under the bare typed name.
        if (std::string(c.typed) != c.written) {
            EXPECT_FALSE(std::filesystem::exists(w.mem.dir.Path() + "/" + c.typed));
        }
    }
    World w;
    // An empty answer cancels the open dialog; the test only needs to see that import also
    // preselects the mot filter.
    w.mem.ui.ExpectFile("");
    w.engine->OnBtnImport();
    EXPECT_EQ(w.mem.ui.FileRequests().at(0).preselected, 1u);
}

// Export in one engine, change the gauge's view of things, import in another: the image comes back.
TEST(Everyman, ExportThenImportIsTheIdentity) {
    // "resaved.txt" is the text re-saved by a spreadsheet, every field quoted.
    for (const char* name : {"pack.txt", "pack.mot", "resaved.txt"}) {
        World w;
        w.Read();
        ASSERT_TRUE(w.engine->pages[EGUI_PAGE_CHG_CURR_PROT].Enter(0, "6100"));
        ASSERT_TRUE(w.engine->pages[EGUI_PAGE_PACK_SPEC].Enter(EGUI_ITEM_MAKER_NAME, "Acme"));
        // Encodes the page entries into the image, so exported holds 6100 and Acme.
        ASSERT_TRUE(w.engine->GetParamFromChildDlg());
        const std::vector<uint8_t> exported = w.engine->image;
        const std::string path = w.mem.dir.Path() + "/" + name;
        // With Filter::All the format follows the file's extension, so the loop covers both text
        // and S-records.
        ASSERT_TRUE(w.engine->ExportTo(path, CEverymanEngine::Filter::All)) << w.mem.ui.LastText();
        const std::string text = memtest::ReadFile(path);
        // Overwrites the text export with a spreadsheet re-save of it, so the import must also
        // accept quoted fields.
        if (std::string(name) == "resaved.txt") w.mem.dir.Write(name, sheet::Resaved(text));
        if (std::string(name) == "pack.txt") {
            EXPECT_EQ(text.rfind("* Corvane Electronics Corp. Fixed data File\n", 0), 0u);
            EXPECT_NE(text.find("* Output format : Hex\n"), std::string::npos);
        }
        // A second assistant that read the gauge (which holds the defaults) imports the file.
        auto other = std::make_unique<CEverymanEngine>();
        // The first engine is destroyed before the second takes its place. Its read then fills the
        // image and pages from the gauge's defaults, so a successful import must replace them all.
        w.engine.reset();
        w.engine = std::move(other);
        w.Read();
        w.mem.ui.ClearRecord();
        ASSERT_TRUE(w.engine->ImportFrom(path)) << w.mem.ui.LastText();
        EXPECT_TRUE(w.mem.ui.Texts().empty()) << w.mem.ui.LastText();
        // Only the first w.size bytes, the Fixed area, are compared; the image may run past it.
        EXPECT_EQ(std::vector<uint8_t>(w.engine->image.begin(), w.engine->image.begin() + long(w.size)),
                  std::vector<uint8_t>(exported.begin(), exported.begin() + long(w.size)))
            << name;
        EXPECT_EQ(w.engine->pages[EGUI_PAGE_CHG_CURR_PROT].Field(0), "6100");
    }
}

TEST(Everyman, ImportLackingAParameterIsReportedNotZeroed) {
    std::string lacking;
    {
        World w;
        w.Read();
        // Exports the defaults as text, then deletes the row for Charge Over Current 1 along with
        // its newline.
        const std::string path = w.mem.dir.Path() + "/pack.txt";
        ASSERT_TRUE(w.engine->ExportTo(path, CEverymanEngine::Filter::Text));
        lacking = memtest::ReadFile(path);
        const size_t row = lacking.find("Fixed,Protection,Charge Over Current 1,");
        ASSERT_NE(row, std::string::npos);
        lacking.erase(row, lacking.find('\n', row) - row + 1);
    }
    {
        // Never read: refused, nothing changes.
        World fresh;
        fresh.mem.dir.Write("lacking.txt", lacking);
        const std::vector<uint8_t> before = fresh.engine->image;
        // Without a read there is no value to keep for the missing parameter, so the whole import
        // is refused. The image stays as it was and Write stays disabled.
        EXPECT_FALSE(fresh.engine->ImportFrom(fresh.mem.dir.Path() + "/lacking.txt"));
        EXPECT_TRUE(fresh.mem.ui.Shown("Charge Over Current 1"));
        EXPECT_EQ(fresh.engine->image, before);
        EXPECT_FALSE(fresh.engine->writeEnabled);
    }
    // After a read: imported, the missing one named and kept.
    World w;
    w.Read();
    w.mem.dir.Write("lacking.txt", lacking);
    ASSERT_TRUE(w.engine->pages[EGUI_PAGE_CHG_CURR_PROT].Enter(0, "6100"));
    // 6100 is encoded before the import, so the kept value of the missing parameter must still be
    // 6100 afterwards.
    ASSERT_TRUE(w.engine->GetParamFromChildDlg());
    EXPECT_TRUE(w.engine->ImportFrom(w.mem.dir.Path() + "/lacking.txt"));
    EXPECT_TRUE(w.mem.ui.Shown("keep their values"));
    EXPECT_TRUE(w.mem.ui.Shown("Charge Over Current 1"));
    EXPECT_EQ(w.engine->pages[EGUI_PAGE_CHG_CURR_PROT].Field(0), "6100");
}

TEST(Everyman, ImportRefusesBrokenFilesAndKeepsThePages) {
    World w;
    w.Read();
    const std::vector<uint8_t> before = w.engine->image;
    struct Case {
        const char* name;
        const char* content;
        const char* text;
    };
    const Case cases[] = {
        {"a.mot", "S0030000FC\nS214000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEC\n",
         "Mot File Error (Address wrong[0x0000])"},
        {"d.mot", "S0030000FC\nS20800D8000102030415\n", "Mot file Error"},
        {"b.mot", "S0030000FC\nS5030000FC\nS804000000FB\n", ".mot file error ! (format wrong)"},
        {"c.txt", "", "Text File Error (EOF)"},
    };
    for (const Case& c : cases) {
        w.mem.dir.Write(c.name, c.content);
        w.mem.ui.ClearRecord();
        EXPECT_FALSE(w.engine->ImportFrom(w.mem.dir.Path() + "/" + c.name)) << c.name;
        EXPECT_TRUE(w.mem.ui.Shown(c.text)) << c.name << ": " << w.mem.ui.Texts().front();
        EXPECT_EQ(w.mem.ui.LastText(), "Read file error") << c.name;
        EXPECT_EQ(w.engine->image, before) << c.name;
    }
}

// The S-record import stores each record's bytes and keeps every other byte: a file with one record
// missing leaves those bytes and the page entries they feed as they were, and says how many it lacked.
TEST(Everyman, SRecordImportKeepsWhatTheFileDoesNotHold) {
    std::string file;
    int missingStart = 0;
    {
        World w;
        w.Read();
        const std::string path = w.mem.dir.Path() + "/pack.mot";
        ASSERT_TRUE(w.engine->ExportTo(path, CEverymanEngine::Filter::Mot));
        file = memtest::ReadFile(path);
        // Leave out the record that holds the charging voltage.
        missingStart = w.Offset("Charging Voltage (per cell)") / 16 * 16;
        // An S2 record has a 24-bit address in six hex digits. Its count 0x14 = 20 covers 3
        // address bytes, 16 data bytes and 1 checksum byte.
        const std::string address = MemFormat("S214%06X", unsigned(int(w.start) + missingStart));
        const size_t row = file.find(address);
        ASSERT_NE(row, std::string::npos);
        file.erase(row, file.find('\n', row) - row + 1);
    }
    // Every byte of the record counts, whichever parameter holds it.
    auto lacking = [&](const World& w) { return std::min(16, int(w.size) - missingStart); };
    {
        // Never read: the page values would come from nothing.
        World fresh;
        fresh.mem.dir.Write("pack.mot", file);
        // Without a read, the page values of the missing bytes would come from nothing, so the
        // import is refused.
        EXPECT_FALSE(fresh.engine->ImportFrom(fresh.mem.dir.Path() + "/pack.mot"));
        EXPECT_TRUE(fresh.mem.ui.Shown("Nothing was imported."));
        EXPECT_FALSE(fresh.engine->writeEnabled);
    }
    World w;
    w.Read();
    w.mem.dir.Write("pack.mot", file);
    // CV is entered but not encoded. The import must keep this entry, because the record that
    // holds CV is missing.
    ASSERT_TRUE(w.engine->pages[EGUI_PAGE_BT_CHG].Enter(EGUI_ITEM_CV, "4250"));  // not yet encoded
    w.mem.ui.ClearRecord();
    ASSERT_TRUE(w.engine->ImportFrom(w.mem.dir.Path() + "/pack.mot")) << w.mem.ui.LastText();
    ASSERT_GT(lacking(w), 0);
    EXPECT_TRUE(
        w.mem.ui.Shown(MemFormat("The file does not hold %d bytes of the Fixed data area", lacking(w))))
        << w.mem.ui.LastText();
    EXPECT_TRUE(w.mem.ui.Shown("Charging Voltage (per cell)"));
    EXPECT_EQ(w.engine->pages[EGUI_PAGE_BT_CHG].Field(EGUI_ITEM_CV), "4250");
    // The file was exported from the unedited read, so after the import the area bytes are still
    // the defaults.
    EXPECT_EQ(std::vector<uint8_t>(w.engine->image.begin(), w.engine->image.begin() + long(w.size)),
              w.defaults);
    // The write encodes the kept 4250 entry and derives the taper from it, so the flash differs
    // from the defaults only in those four bytes.
    w.Write();
    ASSERT_EQ(w.engine->lastExitCode, THREAD_EXIT_SUCCESS) << w.mem.ui.LastText();
    std::vector<uint8_t> expected = w.defaults;
    const int cv = w.Offset("Charging Voltage (per cell)");
    expected[size_t(cv)] = uint8_t(4250 & 0xFF);
    expected[size_t(cv + 1)] = uint8_t(4250 >> 8);
    const int taper = w.engine->keys.Derived(EGUI_DERIVED_TAPER)->offset;
    expected[size_t(taper)] = 100;  // 4250 - 4150
    expected[size_t(taper + 1)] = 0;
    EXPECT_EQ(w.Flash(), expected);
}

// A record the file lacks counts its bytes even when no page parameter lies in it.
TEST(Everyman, SRecordImportCountsTheAreaBytesNoPageUses) {
    World w;
    w.Read();
    const std::string path = w.mem.dir.Path() + "/pack.mot";
    ASSERT_TRUE(w.engine->ExportTo(path, CEverymanEngine::Filter::Mot));
    std::string file = memtest::ReadFile(path);
    int unused = -1;
    // Finds the first full 16-byte record that no page key overlaps. A key overlaps when it starts
    // before the record's end and ends after its start. Only full records are tried, so the count
    // shown is exactly 16.
    for (int at = 0; unused < 0 && at + 16 <= int(w.size); at += 16) {
        bool used = false;
        for (const ST_EGUI_KEY& k : w.engine->keys.page)
            used = used || (k.offset < at + 16 && k.offset + k.size > at);
        if (!used) unused = at;
    }
    ASSERT_GE(unused, 0);
    const size_t row = file.find(MemFormat("S214%06X", unsigned(int(w.start) + unused)));
    ASSERT_NE(row, std::string::npos);
    file.erase(row, file.find('\n', row) - row + 1);
    w.mem.dir.Write("part.mot", file);
    w.mem.ui.ClearRecord();
    ASSERT_TRUE(w.engine->ImportFrom(w.mem.dir.Path() + "/part.mot")) << w.mem.ui.LastText();
    EXPECT_TRUE(w.mem.ui.Shown("The file does not hold 16 bytes of the Fixed data area"))
        << w.mem.ui.LastText();
    EXPECT_EQ(std::vector<uint8_t>(w.engine->image.begin(), w.engine->image.begin() + long(w.size)),
              w.defaults);
}

// A text value the assistant cannot store is named as refused, not as absent; a value the file lacks is
// named as absent; the pages keep both entries as the user left them, encoded or not.
TEST(Everyman, RefusedOrAbsentTextValuesKeepThePageEntries) {
    World w;
    w.Read();
    const std::string path = w.mem.dir.Path() + "/pack.txt";
    ASSERT_TRUE(w.engine->ExportTo(path, CEverymanEngine::Filter::Text));
    std::string text = memtest::ReadFile(path);
    const std::string head = "Fixed,Protection,Charge Over Current 1,";
    const size_t value = text.find(head);
    ASSERT_NE(value, std::string::npos);
    // Replaces the value field, from just after the head to the next comma, with "-5".
    text.replace(value + head.size(), text.find(',', value + head.size()) - value - head.size(), "-5");
    const size_t absent = text.find("Fixed,Protection,Charge Over Current 2,");
    ASSERT_NE(absent, std::string::npos);
    text.erase(absent, text.find('\n', absent) - absent + 1);
    w.mem.dir.Write("refused.txt", text);
    auto& page = w.engine->pages[EGUI_PAGE_CHG_CURR_PROT];
    ASSERT_TRUE(page.Enter(0, "6100"));  // neither is encoded yet
    ASSERT_TRUE(page.Enter(1, "7100"));
    // The image is captured after the two entries, which are not encoded yet. The import must
    // leave it unchanged, because one value is refused and the other is absent.
    const std::vector<uint8_t> before = w.engine->image;
    w.mem.ui.ClearRecord();
    ASSERT_TRUE(w.engine->ImportFrom(w.mem.dir.Path() + "/refused.txt")) << w.mem.ui.LastText();
    // Exactly two boxes appear: the refused value first, then the absent one.
    ASSERT_EQ(w.mem.ui.Texts().size(), 2u) << w.mem.ui.LastText();
    EXPECT_NE(w.mem.ui.Texts()[0].find(" - Charge Over Current 1: \"-5\" (negative for an unsigned value)"),
              std::string::npos)
        << w.mem.ui.Texts()[0];
    EXPECT_EQ(
        w.mem.ui.Texts()[1],
        "The file holds no value for these parameters; they keep their values:\n - Charge Over Current 2");
    EXPECT_EQ(w.engine->image, before);
    EXPECT_EQ(page.Field(0), "6100");
    EXPECT_EQ(page.Field(1), "7100");
}

// Without a read, an imported file gives only some bytes of the Fixed area (not the reserved gaps and the
// tail, not a row or record it lacks): the write keeps the gauge's own value of every other byte.
TEST(Everyman, WriteAfterImportKeepsTheBytesNoFileGave) {
    for (const egui_test::GivenFile& f : egui_test::FilesOf()) {
        World w;
        std::vector<uint8_t> gauge = w.defaults;
        for (size_t i = 0; i < w.size; ++i)
            if (!f.gives[i]) gauge[i] = uint8_t(0x11 + i % 0xE0);  // neither zero nor erased
        // The World never reads, so these gauge bytes reach the engine only if the write reads
        // them itself.
        w.mem.gauge->LoadFlash(w.start, gauge);
        w.mem.dir.Write(f.name, f.content);
        ASSERT_TRUE(w.engine->ImportFrom(w.mem.dir.Path() + "/" + f.name)) << f.name << w.mem.ui.LastText();
        w.Write();
        ASSERT_EQ(w.engine->lastExitCode, THREAD_EXIT_SUCCESS) << f.name << w.mem.ui.LastText();
        const std::vector<uint8_t> flash = w.Flash();
        int wrong = 0;
        // Counts the area bytes where the flash differs from the gauge's prepared copy; any byte
        // the write failed to keep makes this non-zero.
        for (size_t i = 0; i < w.size; ++i) wrong += flash[i] != gauge[i];
        EXPECT_EQ(wrong, 0) << f.name;
    }
}

// When those bytes cannot be read in the write's boot session, nothing is erased and the box says why.
TEST(Everyman, WriteThatCannotKeepTheGaugesBytesIsRefused) {
    const egui_test::GivenFile f = egui_test::FilesOf().front();
    World w;
    w.mem.dir.Write(f.name, f.content);
    ASSERT_TRUE(w.engine->ImportFrom(w.mem.dir.Path() + "/" + f.name)) << w.mem.ui.LastText();
    // Every page-data read fails, so the write cannot fetch the bytes that the import did not
    // give.
    w.mem.gauge->InjectFault(sim::Fault::FailCommand(boot::kCmdPageData));
    w.mem.ui.ClearRecord();
    w.Write();
    EXPECT_EQ(w.engine->lastExitCode, THREAD_EXIT_READ);
    EXPECT_EQ(
        w.mem.ui.LastText(),
        "Write Failure !!\nFail Cause <Read Memory>\nThe bytes of the Fixed data area that were neither "
        "read nor imported nor edited could not be read from the gauge to keep them.\nNothing was "
        "written to the Fixed data area.");
    // The flash still equals the defaults, so the refused write erased nothing.
    EXPECT_EQ(w.Flash(), w.defaults);
}

}  // namespace
