#pragma once
// CSentryDoc: the Sentry analytics reader of all three generations. It reads the version block and the
// table blocks (command 0x62) into a scratch image and keeps it only when every block was read and
// checked; it resets, enables and disables the analytics (command 0x63) and exports and imports the
// tables: as text in the first generation, as CSV in the second and in the definition-driven one.
#include <string>
#include <vector>

#include "history/sentry/SentryFiles.h"
#include "history/sentry/SentryTables.h"

inline constexpr const char* kSentryFirstTitle = "Sentry3";
inline constexpr const char* kSentryTitle = "SENTRY3";

enum class SentryGeneration {
    First,       // CSentry3View: fixed tables, text files
    Second,      // CSentry3_2View: eight fixed tables, CSV
    Definition,  // CSentry3_ConfigView: the definition's tables, CSV
};

class ISentrySink {
  public:
    virtual ~ISentrySink() = default;
    virtual void ShowVersions(const sentry::Versions& versions) = 0;
    virtual void ShowData() = 0;  // the image changed: redraw the tables
};

class CSentryDoc {
  public:
    // The tables from the current configuration's version and memory definition.
    explicit CSentryDoc(SentryGeneration generation);
    const char* Title() const {
        return generation_ == SentryGeneration::First ? kSentryFirstTitle : kSentryTitle;
    }

    void SetSink(ISentrySink* sink) { sink_ = sink; }
    const std::vector<sentry::Table>& Tables() const { return tables_; }
    bool TablesUsable() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }
    const std::vector<uint8_t>& Image() const { return image_; }
    const sentry::Versions& Versions() const { return versions_; }
    bool DataPresent() const { return dataPresent_; }
    bool HasData() const { return hasData_; }  // read or imported: the tables show values

    int Read();
    int Reset();
    int Enable();
    int Disable();
    int Export();
    int ExportTo(const std::string& path);
    int Import();
    int ImportFrom(const std::string& path);

    // One block: 1 when it was read and checked (29 data bytes into data), else 0 after a message.
    int GetSentry3Data(int block, uint8_t* data);

    // Cell texts of table t as shown now.
    std::vector<std::vector<std::string>> Texts(int t) const;

  private:
    int Control(uint16_t word, const char* sendFailure, int expected, const char* success,
                const char* failure);
    bool PlainSum() const;

    SentryGeneration generation_;
    double version_ = 0;
    std::vector<sentry::Table> tables_;
    std::string problem_;
    std::vector<uint8_t> image_;
    sentry::Versions versions_;
    int blocks_ = 0;
    bool dataPresent_ = false;
    bool hasData_ = false;
    ISentrySink* sink_ = nullptr;
};
