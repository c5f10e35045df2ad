#pragma once
// The files around packages: the numbered output names of release and many-files runs, and the SUM tool
// that writes an S-record file with its SUM word. Names are put together from their pieces: a path is
// never part of a format, so '%' and blanks in folder or file names are plain characters.
#include <string>

#include "update/fwupdate/FwPackage.h"

namespace fwpkg {

// Output names: prefix + the number as at least five lower-case hex digits + extension.
struct NamePattern {
    std::string prefix;
    std::string extension = ".bin";
    unsigned start = 0;
    std::string Name(unsigned number) const;
};

// "Make Release file": the chosen save path ("/d/output_00000.bin" gives prefix "/d/output_", start 0).
NamePattern ReleasePattern(const std::string& chosenPath);
// "Make files" from S-record files: the chosen path without its extension, "_", the number, its extension.
NamePattern ManyFilesPattern(const std::string& chosenPath);
// "Make files" from a package: its last five characters before the extension are the start number.
// false when the name before the extension has six characters or fewer.
bool PackagePattern(const std::string& packagePath, NamePattern& pattern);

// "Add SUM to .mot file": reads path (one S-record file of firmware or Fixed data), sets the SUM word and
// writes "@" + its file name beside it. true on success; every failure shows its message.
bool AddSumToMotFile(const std::string& path, const FW_LAYOUT& layout, bool addSumSwap);

}  // namespace fwpkg
