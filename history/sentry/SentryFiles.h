#pragma once
// The Sentry exports: the CSV file of the second generation and of the definition-driven tables, and the
// text file of the first generation. Writers give the whole text; readers fill a scratch image and give
// false with the message for the user when the text does not hold the tables.
#include <string>
#include <vector>

#include "history/sentry/SentryTables.h"

namespace sentry {

struct Versions {
    std::string major, minor;
};

// date: the local time in the standard 24-character form with its line end. False with problem set when a
// text would break the file's cells or lines.
bool ExportCsv(const std::vector<Table>& tables, const std::vector<uint8_t>& image, const Versions& versions,
               const std::string& date, std::string& text, std::string& problem);
bool ImportCsv(const std::string& text, const std::vector<Table>& tables, std::vector<uint8_t>& image,
               Versions& versions, std::string& message);

std::string ExportText(const std::vector<Table>& tables, const std::vector<uint8_t>& image,
                       const Versions& versions);
bool ImportText(const std::string& text, const std::vector<Table>& tables, std::vector<uint8_t>& image,
                Versions& versions, std::string& message);

}  // namespace sentry
