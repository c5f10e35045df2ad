#pragma once
// The definition store: the SBS and memory definitions of the current configuration in tables that every
// function reads directly, the lists of the definition files with their information records, and the file
// cipher. One process-wide object, XmlFile. File layouts: docs/definition-files.md.
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "definitions/Cipher.h"
#include "definitions/StoreTable.h"

// Key variant of the file cipher: 1 for data images and saved enciphered files, any other value for
// definition files.
enum EN_DECRYPT_TYPE { EN_DECRYPT_XML = 0, EN_DECRYPT_DATA = 1 };

// Table capacities.
constexpr int XML_FILE_MAX = 1024;        // names per definition file list
constexpr int XML_FILE_NAME_LEN = 260;    // characters per name, terminating zero included
constexpr int SBS_CMD_MAX = 256;          // SBS command table
constexpr int SBS_DETAIL_MAX = 16;        // detail entries per command
constexpr int SBS_DETAIL_STATE_MAX = 16;  // state texts per detail entry
constexpr int SBS_BIT_NAME_MAX = 32;      // bit names per command
constexpr int SBS_DIVIDE_MAX = 32;        // divided fields per command
constexpr int SBS_STATUS_TEXT_MAX = 256;  // Mode and Failure entries
constexpr int ALERT_BIT_MAX = 32;         // GaugeBit and SafetyBit names
constexpr int MEM_PARAM_MAX = 10240;      // memory parameter table
constexpr int MEM_BIT_NAME_MAX = 16;      // bit names per memory parameter
constexpr int MEM_GENRE_MAX = 80;         // categories per area (a count must stay below it)
constexpr int KZF_ITEM_MAX = 256;         // Mid- and Long- items
constexpr int LFEX_ITEM_MAX = 1024;
constexpr int BB_ITEM_MAX = 1024;
constexpr int BB_PFT_MAX = 256;
constexpr int SENTRY3_TABLE_MAX = 20;
constexpr int SENTRY3_DATA_MAX = 336;
constexpr int SENTRY3_ROW_NAME_MAX = 25;
constexpr int ABSENT_CMD_CODE = 0x7FFFFFFF;  // customer command code not given by the definition
constexpr int DATA_FLASH_START = 0xF1000;
constexpr int FLASH_BLOCK_SIZE = 0x400;  // the erase unit of the code and the data flash

// Display types of the SBS definition (`Base`, `Divide_Disp`) and of the memory definition (`Disp` and the
// item tables), by code.
enum SBS_BASE {
    BASE_HEX = 0,
    BASE_DEC = 1,
    BASE_SDEC = 2,
    BASE_TEMP = 3,
    BASE_DATE = 4,
    BASE_DATE_PLUS = 5,
    BASE_STRING = 6,
    BASE_BINARY = 8,
    BASE_HEX_BLOCK = 10,
    BASE_DEC_BLOCK = 11,
    BASE_SDEC_BLOCK = 12,
    BASE_RESERVED = 13
};
enum SBS_ACCESS {
    ACCESS_READ_WORD = 0,
    ACCESS_WRITE_WORD = 1,
    ACCESS_RW_WORD = 2,
    ACCESS_READ_BLOCK = 3,
    ACCESS_WRITE_BLOCK = 4,
    ACCESS_RW_BLOCK = 5,
    ACCESS_RESERVED = 6
};
enum MEM_DISP {
    DISP_HEX = 0,
    DISP_U_NUMBER = 1,
    DISP_S_NUMBER = 2,
    DISP_TEMP = 3,
    DISP_DATE = 4,
    DISP_DATE_PLUS = 5,
    DISP_STRING = 6,
    DISP_STRING_PLUS = 7,
    DISP_BINARY = 8,
    DISP_RESERVED = 13
};

// Configuration information record.
struct ST_INFO {
    char Device[16];
    char ver[16];
    char sub_ver[16];
    char Customer[16];
    char Destination[16];
    char Model[16];
    char Pass[64];
    int Memory;  // code-flash size: 1 "32k", 2 "48k", 3 "64k" (also when not given), 4 "96k", 5 "128k"
    int startBlockNo;
    int endBlockNo;
    int Q7V;
    int KZF;
    int Lifetime_ext;
};

// Information record of a user CSV definition.
struct ST_CSV_INFO {
    char Device[16];
    char Version[16];
    char SubVersion[16];
};

struct ST_SBS_DETAIL {
    char bit[10];  // field width, decimal text; empty: unused entry
    char param_name[128];
    char b_[SBS_DETAIL_STATE_MAX][64];  // state text of each field value 0..15
};

struct ST_SBS_DIVIDE {
    char Divide_Name[256];
    int Divide_Size;  // bytes
    int Divide_Disp;  // SBS_BASE code
    char Divide_Unit[32];
};

// One SBS command.
struct ST_SBS_XML_TBL {
    char Code[16];  // command code, two upper-case hex digits
    char Name[64];
    char Unit[16];
    char Unit2[16];
    int Base;       // SBS_BASE
    int Access;     // SBS_ACCESS
    int Extension;  // 1: status register (detail entries and bit names)
    definitions::StoreTable<ST_SBS_DETAIL, SBS_DETAIL_MAX> Detail;  // held once one is given
    char do_[SBS_BIT_NAME_MAX][10];  // bit names, bit 0 first; empty when not given
    int Divide;                      // 1: the value is shown as divided fields
    int num;                         // number of divided fields
    definitions::StoreTable<ST_SBS_DIVIDE, SBS_DIVIDE_MAX> DivideField;
};

// One Mode (text from `name`) or Failure (text from `reason`) entry.
struct ST_STATUS_TEXT {
    int number;
    char text[128];
};

// One memory parameter (also the form of the KZF Mid-/Long- items, which use Name, Byte, Disp, Unit).
struct ST_MEM_XML_TBL {
    char Name[128];
    char Byte[8];  // size in bytes, decimal text
    int Disp;      // MEM_DISP
    char Unit[16];
    char Default_v[256];  // "-" when the definition gives no default
    char Genre[64];       // category; Flexible: record number, decimal text
    int Extension;        // 1 when bit names are given
    definitions::StoreTable<char[256], MEM_BIT_NAME_MAX> Bit;  // bit names, bit 0 first; "-": reserved bit
    int Q23_9;  // fixed point with 9 fraction bits (Q7V area of a .bin only)
};

// The store's large tables hold only what is loaded (see StoreTable.h); indexing reads as on fixed arrays
// of the capacity, records beyond the count being empty.
using XmlFileList = definitions::StoreTable<char[XML_FILE_NAME_LEN], XML_FILE_MAX>;
using XmlInfoList = definitions::StoreTable<ST_INFO, XML_FILE_MAX>;
using XmlCsvInfoList = definitions::StoreTable<ST_CSV_INFO, XML_FILE_MAX>;

// Memory areas, in the order their parameters stand in the memory parameter table.
enum MEM_AREA {
    AREA_FIXED = 0,
    AREA_FLEXIBLE,
    AREA_OWN,
    AREA_RMA,
    AREA_LIFETIME,
    AREA_Q7V,
    AREA_EXTRA,
    AREA_EXTRA2,
    MEM_AREA_NUM
};

struct ST_MEM_AREA_INFO {
    int present;     // 1 when the definition gives the area
    int start;       // first address; -1 when absent
    int end;         // last address (inclusive); -1 when absent
    int size;        // end - start + 1; 0 when absent
    int startBlock;  // first block: code flash start / FLASH_BLOCK_SIZE, data flash from 0xF1000
    int endBlock;    // last 1 KB block, counted the same way; -1 when absent
    int firstParam;  // index of the area's first parameter in MemParam; -1 when absent
    int paramNum;    // number of the area's parameters
    int genreNum;    // distinct categories (Flexible: distinct record numbers)
};

// Firmware ranges of the memory definition's `FW` element.
struct ST_FW_INFO {
    int start;    // 0 when not given
    int end;      // 0xD7FF when not given
    int start_2;  // second range; -1 when absent
    int end_2;
    int startBlock;    // start / FLASH_BLOCK_SIZE
    int blockNum;      // blocks from start's to end's, both included
    int startBlock_2;  // -1 when absent
    int blockNum_2;    // -1 when absent
};

struct ST_FW_UPDATE {
    int start_1, start_2, end_1, end_2;
    int startBlockNo_1, startBlockNo_2, totalBlockNo_1, totalBlockNo_2;
};

struct ST_ADR_INFO {
    int FW_SUM, Fixed_SUM, Q7V_SUM;  // addresses of the 32-bit SUM words; -1 when not given
    int FW_Ver, Data_Ver;            // offsets in the Fixed data; -1 when not given
    int Calc_SUM_END_ADR_FW;         // default FW end
    int Calc_SUM_END_ADR_Fixed;      // default Fixed end
    int Calc_SUM_END_ADR_FWUP;       // default FW_Update end_2
};

struct ST_KZF_INFO {
    int mid_start, mid_end, long_start, long_end;
    int mid_data_num_1_blk, long_data_num_1_blk;
    int mid_data_size_of_1_blk, long_data_size_of_1_blk;
    int mid_padding_size, long_padding_size;
    int kzf_type;
};

struct ST_LFEX_TBL {
    char LFEX_Name[128];
    char LFEX_Block[8];  // decimal text
    char LFEX_Size[8];   // decimal text
    int LFEX_Radix;      // MEM_DISP
    char LFEX_Unit[16];
};

struct ST_BB_TBL {
    int BB_PacketNum;
    char BB_Name[128];
    char BB_Byte[8];  // decimal text
    int BB_Disp;      // MEM_DISP
    char BB_Unit[16];
};

struct ST_BB_PFT_TBL {
    int BB_PFT_Code;
    char BB_PFT_Type[128];
};

struct ST_SENTRY3_TABLE {
    char Title[512];
    int Size, RowNum, ColNum, DataNum;
    int DataSizeNum;  // entries given in DataSize
    int DataSize[SENTRY3_DATA_MAX];
    int DispRadixNum;                         // entries given in DispRadix
    int DispRadix[SENTRY3_DATA_MAX];          // MEM_DISP; unknown names 13
    char RowName[SENTRY3_ROW_NAME_MAX][512];  // RowName[k] is RowName_{k+1}
};

struct ST_SENTRY3_INFO {
    int table_num;
    int block_num;
    int tableCount;  // Table elements given
    definitions::StoreTable<ST_SENTRY3_TABLE, SENTRY3_TABLE_MAX> Table;
};

// The store's tables, zero-initialised when the store is built.
struct ST_XML_FILE_TABLES {
    // ---- Definition file lists (CreateXmlList) ----
    XmlFileList SbsBinList;  // customer .bin names sorted, then "SBS_STD.bin"
    int SbsBinNum;           // count; excludes "SBS_STD.bin" when other .bin files exist (records: count + 1)
    XmlFileList MemBinList;
    int MemBinNum;
    int MemBinCur;  // current memory .bin entry; -1 none
    XmlFileList SbsCsvList;
    int SbsCsvNum;
    XmlFileList MemCsvList;
    int MemCsvNum;
    int MemCsvCur;      // current memory .csv entry; -1 none
    int SbsBinEntries;  // names actually held: SbsBinNum, or SbsBinNum + 1 with "SBS_STD.bin" after them

    // ---- Definition file info lists, parallel to the file lists ----
    XmlInfoList SbsBinInfo;
    XmlInfoList MemBinInfo;
    XmlCsvInfoList SbsCsvInfo;
    XmlCsvInfoList MemCsvInfo;

    // ---- Selection fields ----
    int selMemIndex;  // selected memory record; negative: none
    int selCsvIndex;  // selected CSV record; negative: none
    int userCsvFlag;  // 1 while the current configuration comes from the user CSV list

    // ---- Current definition ----
    ST_INFO curInfo;
    int curDest;  // DEST_NAME 0..17

    // ---- SBS definition ----
    int ExtraFuncCmd, OperationStatusCmd, SealCmd, PfCmd;  // ABSENT_CMD_CODE when not given
    int SbsCmdNum;
    definitions::StoreTable<ST_SBS_XML_TBL, SBS_CMD_MAX> SbsCmd;
    int ModeNum;
    ST_STATUS_TEXT Mode[SBS_STATUS_TEXT_MAX];
    int FailureNum;
    ST_STATUS_TEXT Failure[SBS_STATUS_TEXT_MAX];
    int Alert;
    char GaugeBit[ALERT_BIT_MAX][32];
    char SafetyBit[ALERT_BIT_MAX][32];
    int FlashReadFunc;

    // ---- Memory definition ----
    int MemParamNum;  // entries used in MemParam
    definitions::StoreTable<ST_MEM_XML_TBL, MEM_PARAM_MAX> MemParam;
    ST_FW_INFO FW;
    ST_MEM_AREA_INFO MemArea[MEM_AREA_NUM];
    int indexNum;     // index bytes of both Flexible banks together
    int FlexibleNew;  // 1: two-bank Flexible layout
    int RmaNew;       // 1: RMA attribute new reads "True"
    ST_FW_UPDATE FW_Update;
    ST_ADR_INFO Adr_Info;
    ST_KZF_INFO KZF;
    int MidNum;
    definitions::StoreTable<ST_MEM_XML_TBL, KZF_ITEM_MAX> MidTbl;  // `Mid-` items
    int LongNum;
    definitions::StoreTable<ST_MEM_XML_TBL, KZF_ITEM_MAX> LongTbl;  // `Long-` items
    int LfexNum;
    definitions::StoreTable<ST_LFEX_TBL, LFEX_ITEM_MAX> LfexTbl;
    int BbNum;
    definitions::StoreTable<ST_BB_TBL, BB_ITEM_MAX> BbTbl;
    int BbPftNum;
    ST_BB_PFT_TBL BbPftTbl[BB_PFT_MAX];
    ST_SENTRY3_INFO SENTRY3_info;
};

class CXmlFile : public ST_XML_FILE_TABLES {
  public:
    CXmlFile();
    ~CXmlFile();
    CXmlFile(const CXmlFile&) = delete;
    CXmlFile& operator=(const CXmlFile&) = delete;

    // ---- Operations (1 success, 0 failure after a message box) ----
    int ParseXmlFile_SBS_STD(const std::string& path);
    int ParseXmlFile_SBS_Customer(const std::string& path);
    int ParseXmlFile_MEM(const std::string& path);
    int ParseCsvFile_SBS(const std::string& path);
    int ParseCsvFile_MEM(const std::string& path);
    int CreateXmlList();
    int ParseXmlFile_Information();
    int ParseCsvFile_Information();
    void InitXmlParams();
    // Enciphered hexadecimal text (lines joined) to plain text with the key variant; 1 or 0. Shows a
    // message only for a missing or malformed key file; a damaged text or wrong key fails silently with the
    // reason in *error (the callers show their own file message).
    int Decript(std::string_view cipherText, EN_DECRYPT_TYPE type, std::string& plainText,
                std::string* error = nullptr);
    // Plain text to hexadecimal ciphertext (one line) with key variant 1; 1 or 0.
    int Encript(std::string_view plainText, std::string& cipherText);

    // ---- Parsing of text that is already deciphered (used by the operations above, tests and fuzzing).
    // Same results and messages as the file operations.
    int ParseSbsXmlText(std::string_view xml, bool customer);
    int ParseMemXmlText(std::string_view xml);
    int ParseSbsCsvText(std::string_view csv);
    int ParseMemCsvText(std::string_view csv);
    // Reads the Info element of a deciphered .bin definition; on failure err says why (no message box).
    static bool ParseInfoText(std::string_view xml, ST_INFO& info, std::string& err);
    // Reads Device, Version and SubVersion of a user CSV definition; no message box.
    static bool ParseCsvInfoText(std::string_view csv, ST_CSV_INFO& info, std::string& err);

    // The key file (default: configuration/tvkcrypt.key of the application folder, read on first use).
    void SetKeyFile(const std::string& path);

    // ---- Scan counters (the preparation dialog polls them from another thread) ----
    std::atomic<int> scanListed;  // files of both scan phases
    std::atomic<int> scanDone;    // files read so far

    // Internal: the staged result of a parse, committed only when the whole definition is valid.
    struct SbsStage;
    struct MemStage;

  private:
    bool EnsureKeys(definitions::CipherKeys& out);
    int ReadPlainDefinition(const std::string& path, std::string& plain);
    int CommitSbs(const SbsStage& stage, bool customer);
    void CommitMem(const MemStage& stage);
    void ClearMemTables();
    void ClearParamTables();  // the memory parameter table and the KZF item tables

    std::mutex keyMutex;
    std::string keyFile;
    bool keysLoaded = false;
    definitions::CipherKeys keys;
};

// The process-wide definition store.
extern CXmlFile& XmlFile;
void CreateXmlFileObject();
void DestroyXmlFileObject();
bool XmlFileObjectAlive();
