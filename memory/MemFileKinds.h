#pragma once
// What the memory editors' exports and imports share: the kinds of parameter list and the file kind an
// extension names.
#include <string>

enum PARAM_FILE { FILE_TEXT = 0, FILE_CSV = 1, FILE_DF = 2 };

// "txt", "csv", "df", "vqf" or "mot" by the extension (its first three letters, "df": two, case ignored);
// the stand-alone editor knows "txt" (exactly "txt" or "TXT") and "mot" only.
std::string MemFileKind(const std::string& path, bool single);
