// The definition file lists: the input names the files of configuration/sbs (the lines of the first
// part) and configuration/memory (the lines of the part after a line "%%%%"); the folders are listed as
// at start (CreateXmlList) and the user CSV definitions are scanned. Then the other readers of names:
// the comma lists of S-record files and the remembered configuration text of a memory file name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "app/config/ConfigRules.h"
#include "definitions/XmlFile.h"
#include "fuzz/FuzzWorld.h"
#include "link/SRecord.h"
#include "platform/AppFolder.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr size_t kMaxFiles = 64;

// Creates a file for every line that can be a file name; the content is the name itself.
void CreateFiles(std::string_view lines, const std::string& folder) {
    fuzzing::Quiet().folder.Write(folder + "/.keep", "");
    size_t count = 0, start = 0;
    while (start < lines.size() && count < kMaxFiles) {
        size_t eol = lines.find('\n', start);
        if (eol == std::string_view::npos) eol = lines.size();
        const std::string name(lines.substr(start, eol - start));
        start = eol + 1;
        if (name.empty() || name.size() > 255 || name == "." || name == ".." ||
            name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
            continue;
        fuzzing::Quiet().folder.Write(folder + "/" + name, name);
        ++count;
    }
}

// A list holds terminated names of listed files, in name order.
void CheckList(const XmlFileList& list, int count, const char* folder) {
    Check(count >= 0 && count <= XML_FILE_MAX);
    for (int i = 0; i < count; ++i) {
        Check(strnlen(list[i], XML_FILE_NAME_LEN) < size_t(XML_FILE_NAME_LEN));
        Check(!platform::ExtensionOf(list[i]).empty());
        Check(!fuzzing::Quiet().folder.Read(std::string("configuration/") + folder + "/" + list[i]).empty());
        const std::string memory = RememberedConfigText(list[i], false);
        Check(memory.size() <= std::strlen(list[i]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::World& world = fuzzing::Quiet();
    static const bool ready = [] {
        CreateXmlFileObject();
        return true;
    }();
    (void)ready;
    world.Clear();
    const std::string_view text = fuzzing::Text(data, size);
    const auto parts = fuzzing::SplitParts(text, 2);
    CreateFiles(parts[0], "configuration/sbs");
    CreateFiles(parts.size() > 1 ? parts[1] : std::string_view(), "configuration/memory");

    XmlFile.CreateXmlList();
    CheckList(XmlFile.SbsBinList, XmlFile.SbsBinEntries, "sbs");
    CheckList(XmlFile.MemBinList, XmlFile.MemBinNum, "memory");
    CheckList(XmlFile.SbsCsvList, XmlFile.SbsCsvNum, "sbs");
    CheckList(XmlFile.MemCsvList, XmlFile.MemCsvNum, "memory");
    Check(XmlFile.SbsBinNum <= XmlFile.SbsBinEntries);
    for (int i = 1; i < XmlFile.MemBinNum; ++i)
        Check(std::strcmp(XmlFile.MemBinList[i - 1], XmlFile.MemBinList[i]) <= 0);
    XmlFile.ParseCsvFile_Information();

    const std::vector<std::string> names = srec::SplitNames(text);
    Check(names.size() <= 10);
    for (const std::string& name : names) Check(!name.empty() && name.find(',') == std::string::npos);
    return 0;
}
