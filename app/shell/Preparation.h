#pragma once
// The preparation scan: the information block of every listed definition is read in a worker thread
// while the preparation dialog shows which file is being read.
#include <string>

class CXmlFile;

inline constexpr int kAnalyzeFailed = 8;  // exit code when a definition could not be read

// Thread body: reads the information of every listed .bin and user CSV definition into the store's
// information lists. 0, or kAnalyzeFailed when either scan reported a failure.
int AnalyzeProc();

// Label of the file being read when done files of the scan are finished: "sbs\<name>" or
// "memory\<name>"; "" once every listed file was read.
std::string PreparationLabel(const CXmlFile& store, int done);
// done * 100 / listed, only when files are listed (0 otherwise), never above 100.
int PreparationPercent(int done, int listed);
