#include "app/shell/Preparation.h"

#include <algorithm>
#include <cstring>

#include "definitions/XmlFile.h"

int AnalyzeProc() {
    const int bin = XmlFile.ParseXmlFile_Information();
    const int csv = XmlFile.ParseCsvFile_Information();
    return bin && csv ? 0 : kAnalyzeFailed;
}

namespace {

std::string Name(const char* folder, const char (&name)[XML_FILE_NAME_LEN]) {
    return std::string(folder) + std::string(name, strnlen(name, XML_FILE_NAME_LEN));
}

}  // namespace

std::string PreparationLabel(const CXmlFile& s, int done) {
    if (done < 0) return "";
    // The .bin phase reads the SBS list (with the standard definition) and then the memory list; the CSV
    // phase the same with the user CSV lists.
    const int sbsBin = std::clamp(s.SbsBinEntries, 0, XML_FILE_MAX);
    const int memBin = std::clamp(s.MemBinNum, 0, XML_FILE_MAX);
    const int sbsCsv = std::clamp(s.SbsCsvNum, 0, XML_FILE_MAX);
    const int memCsv = std::clamp(s.MemCsvNum, 0, XML_FILE_MAX);
    int i = done;
    if (i < sbsBin) return Name("sbs\\", s.SbsBinList[i]);
    i -= sbsBin;
    if (i < memBin) return Name("memory\\", s.MemBinList[i]);
    i -= memBin;
    if (i < sbsCsv) return Name("sbs\\", s.SbsCsvList[i]);
    i -= sbsCsv;
    if (i < memCsv) return Name("memory\\", s.MemCsvList[i]);
    return "";
}

int PreparationPercent(int done, int listed) {
    if (listed <= 0 || done <= 0) return 0;
    return static_cast<int>(std::min<long long>(100, static_cast<long long>(done) * 100 / listed));
}
