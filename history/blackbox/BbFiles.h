#pragma once
// The black-box files: the decoded CSV form (its event and lifetime lines optionally scrambled with two
// export codes and the export key), the raw form marked "TRUE(Org)" with the packets as the gauge sent
// them, and the legacy text form that is only read. Writers give the whole text; readers fill a scratch
// packet buffer and give false with the message for the user when the text does not hold a black box.
#include <string>
#include <vector>

#include "history/blackbox/BbData.h"

namespace bb {

// What the files need of the view: the layout and the fault names.
struct FileLayout {
    const Layout& layout;
    const std::vector<std::string>& faultNames;
};

// The scramble of one character of an exported line, and its inverse.
std::string EncryptExportData(char c, int row, int position, uint8_t e1, uint8_t e2);
char DecryptExportData(char high, char low, int row, int position, uint8_t i1, uint8_t i2);

// date: the local time in the standard 24-character form with its line end. False with problem set when
// a value would break the file's lines.
bool ExportCsvFile(const Packets& packets, const FileLayout& f, bool encrypt, uint8_t e1, uint8_t e2,
                   const std::string& date, std::string& text, std::string& problem);
bool ExportCsvFile_Original(const Packets& packets, const Layout& layout, const std::string& date,
                            std::string& text, std::string& problem);

// Readers. Lines may end in LF or CRLF.
bool ImportCsvFile(const std::string& text, const FileLayout& f, uint8_t i1, uint8_t i2, Packets& out,
                   std::string& message);
bool ImportCsvFile_Original(const std::string& text, const Layout& layout, uint8_t i1, uint8_t i2,
                            Packets& out, std::string& message);
bool ImportTxtFile(const std::string& text, const Layout& layout, Packets& out, std::string& message);

// Which reader a file takes.
enum class ImportKind { Txt, Csv, Raw, Ignored };
// By the file name's extension and, for CSV, the second line. False with message for a name without an
// extension, a text or CSV file saved in UTF-16 or UTF-32, or a CSV text without two lines.
bool ChooseImport(const std::string& fileName, const std::string& text, ImportKind& kind,
                  std::string& message);

}  // namespace bb
