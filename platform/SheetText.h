#pragma once
// What a spreadsheet makes of a field when it opens a CSV file with its default settings: a text in the
// plain decimal form of its locale (blanks around it, a sign, digits with or without thousands separators,
// a decimal separator, an exponent: with a decimal point "0105", "00E5", "+5", "1.50", "1,234"; with a
// decimal comma "1,5", "1.500,5", ",5"; with a decimal comma and blanks between the thousands, as in French,
// "1 500,5", "12 345 678", the blank a space, a no-break or a narrow no-break space) is taken for a number
// and written back in the spreadsheet's own form ("105", "0", "5", "1.5", "1234"; "1,5" or "1.5", "1500,5"),
// and a text that begins with '=' is taken for a formula. Every other text ("0x0E10", "'000102",
// "00 01 02", "1 50", "1,2,3", dates, names) is kept as it is. The writers of files that are read again use
// this to choose a form of a value that a spreadsheet of any of these locales keeps.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A spreadsheet takes the field for a number, in any of those locales.
bool SheetNumber(std::string_view field);
// The spreadsheet writes the field back as other text: a number whose form it changes (anything but a
// plain integer of at most 15 digits without leading zeros), or a formula.
bool SheetRewrites(std::string_view field);
// Hexadecimal digits whose value a spreadsheet changes, padded as they are read: digits, E, digits
// ("00E5" becomes 0, "12E3" 12000), or more than 15 digits after the leading zeros. Leading zeros alone
// ("0105" to "105") keep the value.
bool SheetChangesHex(std::string_view digits);
// Hexadecimal digits as a file writes them so that a spreadsheet keeps their value: with "0x" before them
// where it would not.
std::string SheetSafeHex(std::string_view digits);
// A text (a string value, a name) as a file writes it so that a spreadsheet keeps it: with a "'" before it
// where the spreadsheet would write it back as other text ("0123", "1E3", "+5", "=A1", "1,5", "1 500"), which
// a spreadsheet keeps as a part of the text, and so before a text of "'"s and such a text ("'0123"), which
// the reader would otherwise take one "'" off; before a text that reads as UTF-8 opened in another character
// set ("Ã©", MisreadUtf8 in platform/Text.h), which the reader of a file that a spreadsheet saved again in
// the wrong character set would refuse; and before a text of "'"s and a character beyond ASCII ("'café"),
// whose field saved so would otherwise read as the writer's "'" before such a text ("'cafÃ©"). Every other
// text, "'abc" among them, is written as it stands.
std::string SheetKeptText(std::string_view text);
// The reader's side: the text a field written so holds. One leading "'" comes off where the writer put it;
// a field written before that is "'" before such a text reads without it.
std::string_view SheetTextOf(std::string_view field);
// A field of a file that a spreadsheet opened in Latin-1 or Windows-1252 and saved again in UTF-8: the text
// the field held before (its MisreadUtf8 reading, with the writer's "'" taken off as SheetTextOf takes it);
// nothing for any other field. Such a field behind "'"s is one too ("''cafÃ©" held "'café"), except the
// writer's one "'" before a text it keeps for reading so ("'cafÃ©" holds "cafÃ©"): saved so, that field
// would read as such a field again ("'cafÃƒÂ©" reads "'cafÃ©"), which this one does not.
std::optional<std::string> SheetMisreadText(std::string_view field);

}  // namespace platform
