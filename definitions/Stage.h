#pragma once
// A definition read and checked completely before any table of the store changes: a parse that fails
// leaves the store as it was.
#include <array>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "definitions/DefinitionText.h"
#include "definitions/XmlFile.h"

struct CXmlFile::SbsStage {
    std::vector<ST_SBS_XML_TBL> cmds;  // value-initialised records
    int ExtraFuncCmd = ABSENT_CMD_CODE;
    int OperationStatusCmd = ABSENT_CMD_CODE;
    int SealCmd = ABSENT_CMD_CODE;
    int PfCmd = ABSENT_CMD_CODE;
    std::vector<ST_STATUS_TEXT> modes;
    std::vector<ST_STATUS_TEXT> failures;
    int Alert = 0;
    char GaugeBit[ALERT_BIT_MAX][32] = {};
    char SafetyBit[ALERT_BIT_MAX][32] = {};
    int FlashReadFunc = 0;
};

struct CXmlFile::MemStage {
    struct Param {
        std::string Name, Unit, Default_v, Genre;
        int byteSize = 0;
        int Disp = 0;
        int Extension = 0;
        std::array<std::string, MEM_BIT_NAME_MAX> Bit;
        int Q23_9 = 0;
    };
    struct Area {
        bool present = false;
        int start = -1;
        int end = -1;
        std::vector<Param> params;
    };
    struct Item {  // Mid-/Long- item
        std::string Name, Unit;
        int byteSize = 0;
        int Disp = 0;
    };
    Area areas[MEM_AREA_NUM];
    ST_FW_INFO FW{.start = 0,
                  .end = 0xD7FF,
                  .start_2 = -1,
                  .end_2 = -1,
                  .startBlock = 0,
                  .blockNum = 0,
                  .startBlock_2 = -1,
                  .blockNum_2 = -1};
    int FlexibleNew = 0;
    int RmaNew = 0;
    ST_FW_UPDATE FW_Update{};
    ST_ADR_INFO Adr_Info{.FW_SUM = -1,
                         .Fixed_SUM = -1,
                         .Q7V_SUM = -1,
                         .FW_Ver = -1,
                         .Data_Ver = -1,
                         .Calc_SUM_END_ADR_FW = -1,  // -1 in the Calc_ values: not given
                         .Calc_SUM_END_ADR_Fixed = -1,
                         .Calc_SUM_END_ADR_FWUP = -1};
    ST_KZF_INFO KZF{};
    std::vector<Item> mid, lng;
    std::vector<ST_LFEX_TBL> lfex;
    std::vector<ST_BB_TBL> bb;
    std::vector<ST_BB_PFT_TBL> pft;
    int table_num = 0;
    int block_num = 0;
    std::vector<ST_SENTRY3_TABLE> sentryTables;
    int paramTotal = 0;
    // Computed by CheckMemStage.
    int genreNum[MEM_AREA_NUM] = {};
    int indexNum = 0;
};

namespace definitions {

// Readers of deciphered text into a stage; false with the message in err.
bool StageSbsXml(std::string_view xml, bool customer, CXmlFile::SbsStage& stage, std::string& err);
bool StageSbsCsv(std::string_view csv, CXmlFile::SbsStage& stage, std::string& err);
bool StageMemXml(std::string_view xml, CXmlFile::MemStage& stage, std::string& err);
bool StageMemCsv(std::string_view csv, CXmlFile::MemStage& stage, std::string& err);
// The rules every memory definition keeps (area sizes, parameter sizes, categories, Flexible banks); also
// computes the category and index counts.
bool CheckMemStage(CXmlFile::MemStage& stage, std::string& err);
// Loads XML text whose root element must be one of roots (separated by '|'), e.g. "SBS" or "SBS|MEM".
bool LoadXml(pugi::xml_document& doc, std::string_view xml, std::string_view roots, std::string& err);
// The single Info element under the root.
bool FindInfo(pugi::xml_node root, pugi::xml_node& info, std::string& err);
// Device, Version and SubVersion lines that begin every user CSV definition.
bool ReadCsvInfo(CsvLines& lines, ST_CSV_INFO& info, std::string& err);
// Fails unless fields has at least min entries and the ones beyond max are empty (spreadsheets pad lines).
bool CsvFieldCount(const std::vector<std::string>& fields, size_t min, size_t max, int line,
                   std::string& err);
// Display name of an area in messages ("Fixed", "Flexible", ..., "Extra 2").
const char* AreaName(int area);

}  // namespace definitions
