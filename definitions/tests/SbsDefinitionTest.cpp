// SBS definitions, XML and user CSV: the command table, the customer values, their limits and messages.
#include <cstring>

#include "TestSupport.h"

namespace {

using deftest::CodeXml;
using deftest::SbsXml;
using deftest::StoreTest;

// Fixture with helpers that feed one definition through the XML parser and read back the single
// message it shows.
class SbsTest : public StoreTest {
  protected:
    // One customer definition with one command; 1 or 0.
    int ParseOne(const std::string& code, const std::string& more = "", const std::string& info = "") {
        // Info always starts with num="1"; the true flag parses the customer kind, which also
        // reads customer values from Info such as OperationStatusCmd, while the false, standard
        // kind leaves them as they were, as CustomerValuesAndTheirDefaults shows.
        return XmlFile.ParseSbsXmlText(SbsXml("num=\"1\" " + info, code + more), true);
    }
    // Expects exactly one message box; any other count returns a text such as "(0 boxes)", which
    // no expected message equals, so the count shows in the failure.
    std::string Only() {
        std::vector<std::string> texts = TakeTexts();
        return texts.size() == 1 ? texts[0] : "(" + std::to_string(texts.size()) + " boxes)";
    }
};

TEST_F(SbsTest, BaseTextsGiveTheirCodes) {
    const std::pair<const char*, int> table[] = {{"Hex", 0},         {"Dec", 1},          {"SDec", 2},
                                                 {"Temp", 3},        {"Date", 4},         {"Date+", 5},
                                                 {"String", 6},      {"Binary", 8},       {"Hex(Block)", 10},
                                                 {"Dec(Block)", 11}, {"SDec(Block)", 12}, {"Reserved", 13}};
    for (const auto& [text, code] : table) {
        ASSERT_EQ(ParseOne(CodeXml("0D", "RelativeStateOfCharge", text)), 1) << text;
        EXPECT_EQ(XmlFile.SbsCmd[0].Base, code) << text;
    }
    // Matching is exact and case-sensitive: lower case, a longer word, an empty text and a space
    // before "(Block)" are each refused, and the message names the parameter.
    for (const char* bad : {"hex", "Decimal", "", "Hex (Block)"}) {
        EXPECT_EQ(ParseOne(CodeXml("0D", "RSOC", bad)), 0) << bad;
        EXPECT_EQ(Only(), std::string("Unknown format!\n<Base = ") + bad + ">\nParameter name is [RSOC]");
    }
}

TEST_F(SbsTest, AccessTextsGiveTheirCodes) {
    // The combined texts need the spaces around the slash; without them the check below refuses
    // the text.
    const std::pair<const char*, int> table[] = {
        {"Read Word", 0},   {"Write Word", 1},         {"Read / Write Word", 2}, {"Read Block", 3},
        {"Write Block", 4}, {"Read / Write Block", 5}, {"Reserved", 6}};
    for (const auto& [text, code] : table) {
        ASSERT_EQ(ParseOne(CodeXml("00", "ManufacturerAccess", "Hex", text)), 1) << text;
        EXPECT_EQ(XmlFile.SbsCmd[0].Access, code) << text;
    }
    EXPECT_EQ(ParseOne(CodeXml("00", "MA", "Hex", "Read/Write Word")), 0);
    EXPECT_EQ(Only(), "Unknown format!\n<access = Read/Write Word>\nParameter name is [MA]");
}

TEST_F(SbsTest, InfoNumMustCountTheCodeElements) {
    std::string codes;
    // Sixteen Code elements with cmd texts 10 to 25, read as hexadecimal codes.
    for (int i = 0; i < 16; ++i) codes += CodeXml(std::to_string(10 + i), "C" + std::to_string(i));
    struct Case {
        std::string num;
        int result;
    } const cases[] = {{"10", 1}, {"0x10", 1}, {"16", 0}, {"F", 0}, {"", 0}, {"ten", 0}};
    for (const Case& c : cases) {
        std::string info = c.num.empty() ? "" : "num=\"" + c.num + "\"";
        // The false flag parses the standard definition.
        EXPECT_EQ(XmlFile.ParseSbsXmlText(SbsXml(info, codes), false), c.result) << c.num;
        if (!c.result) {
            EXPECT_EQ(Only(), "Configuration File Error!\n<Command Number Unmatch>") << c.num;
        }
    }
    // The last accepted parse is the "0x10" case; the refusals after it leave its sixteen commands
    // in place.
    EXPECT_EQ(XmlFile.SbsCmdNum, 16);
    EXPECT_STREQ(XmlFile.SbsCmd[15].Code, "25");
}

TEST_F(SbsTest, TheTableHolds256CommandsAndRefusesMore) {
    std::string codes;
    // 256 elements, all with cmd FF, so repeated codes are accepted.
    for (int i = 0; i < 256; ++i) codes += CodeXml("FF", "C" + std::to_string(i));
    // num="100" is 0x100 = 256, matching the count; "101" below is 0x101 = 257.
    EXPECT_EQ(XmlFile.ParseSbsXmlText(SbsXml("num=\"100\"", codes), true), 1);
    EXPECT_EQ(XmlFile.SbsCmdNum, 256);
    EXPECT_STREQ(XmlFile.SbsCmd[255].Name, "C255");
    codes += CodeXml("FF", "C256");
    EXPECT_EQ(XmlFile.ParseSbsXmlText(SbsXml("num=\"101\"", codes), true), 0);
    // Even with num matching the 257 elements, the 256-entry limit refuses the file.
    EXPECT_EQ(Only(), "Configuration File Error!\n<More than 256 Code elements>");
    EXPECT_EQ(XmlFile.SbsCmdNum, 256) << "a refused definition leaves the tables as they were";
}

TEST_F(SbsTest, ARefusedDefinitionLeavesTheStoreAsItWas) {
    // Sets up two commands and SealCmd 0x5A so the refusal below can be shown to leave all three
    // as they were.
    ASSERT_EQ(
        XmlFile.ParseSbsXmlText(
            SbsXml("num=\"2\" SealCmd=\"5A\"", CodeXml("09", "Voltage") + CodeXml("0A", "Current")) + "",
            true),
        1);
    // Extension status must be True or False; "Maybe" refuses the whole definition.
    ASSERT_EQ(ParseOne(CodeXml("16", "BatteryStatus", "Hex", "Read Word", "<Extension status=\"Maybe\"/>")),
              0);
    EXPECT_EQ(Only(),
              "Configuration File Error!\n<Extension status = Maybe is neither True nor False>\n"
              "Parameter name is [BatteryStatus]");
    EXPECT_EQ(XmlFile.SbsCmdNum, 2);
    EXPECT_STREQ(XmlFile.SbsCmd[1].Name, "Current");
    EXPECT_EQ(XmlFile.SealCmd, 0x5A);
}

TEST_F(SbsTest, CommandFieldsAndTextCapacities) {
    // 63 characters is the longest Name accepted, and cmd "0x3c" is stored as "3C", without prefix
    // and in upper case.
    ASSERT_EQ(ParseOne("<Code cmd=\"0x3c\" Name=\"" + std::string(63, 'N') +
                       "\" Unit=\"mAh\" Unit2=\"10mWh\" Base=\"Dec\" Access=\"Read Word\"/>"),
              1);
    const ST_SBS_XML_TBL& c = XmlFile.SbsCmd[0];
    EXPECT_STREQ(c.Code, "3C");
    EXPECT_EQ(std::strlen(c.Name), 63u);
    EXPECT_STREQ(c.Unit, "mAh");
    EXPECT_STREQ(c.Unit2, "10mWh");
    // Without Extension or Divide elements both flags read 0.
    EXPECT_EQ(c.Extension, 0);
    EXPECT_EQ(c.Divide, 0);

    // Each refusal names the limit broken and the parameter; a missing cmd shows as an empty
    // value, hence the two spaces in its message.
    struct Case {
        std::string code;
        std::string message;
    } const cases[] = {
        {"<Code cmd=\"09\" Name=\"" + std::string(64, 'N') + "\" Base=\"Dec\" Access=\"Read Word\"/>",
         "Configuration File Error!\n<Name is longer than 63 characters>\nParameter name is [" +
             std::string(64, 'N') + "]"},
        {"<Code cmd=\"09\" Name=\"V\" Unit=\"0123456789abcdef\" Base=\"Dec\" Access=\"Read Word\"/>",
         "Configuration File Error!\n<Unit is longer than 15 characters>\nParameter name is [V]"},
        {"<Code cmd=\"100\" Name=\"V\" Base=\"Dec\" Access=\"Read Word\"/>",
         "Configuration File Error!\n<cmd = 100 is not a command code (00 to FF)>\nParameter name is [V]"},
        {"<Code cmd=\"0G\" Name=\"V\" Base=\"Dec\" Access=\"Read Word\"/>",
         "Configuration File Error!\n<cmd = 0G is not a hexadecimal number>\nParameter name is [V]"},
        {"<Code Name=\"V\" Base=\"Dec\" Access=\"Read Word\"/>",
         "Configuration File Error!\n<cmd =  is not a hexadecimal number>\nParameter name is [V]"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ParseOne(k.code), 0) << k.code;
        EXPECT_EQ(Only(), k.message);
    }
}

TEST_F(SbsTest, ExtensionGivesDetailEntriesAndBitNames) {
    // Bit names do_0 to do_31 hold up to 9 characters; Detail0 to Detail15 each carry a bit width,
    // a param_name and state texts b_0 to b_15.
    const std::string ext =
        "<Extension status=\"True\" do_0=\"EC0\" do_4=\"FD\" do_31=\"LASTBIT_9\">"
        "<Detail0 bit=\"4\" param_name=\"Error Code\" b_0=\"OK\" b_1=\"Busy\" b_15=\"Unknown\"/>"
        "<Detail3 bit=\"10\" param_name=\"Reserved\"/></Extension>";
    ASSERT_EQ(ParseOne(CodeXml("16", "BatteryStatus", "Hex", "Read Word", ext)), 1);
    const ST_SBS_XML_TBL& c = XmlFile.SbsCmd[0];
    EXPECT_EQ(c.Extension, 1);
    EXPECT_STREQ(c.do_[0], "EC0");
    EXPECT_STREQ(c.do_[1], "") << "bit names not given are empty";
    EXPECT_STREQ(c.do_[4], "FD");
    EXPECT_STREQ(c.do_[31], "LASTBIT_9");
    EXPECT_STREQ(c.Detail[0].bit, "4");
    EXPECT_STREQ(c.Detail[0].param_name, "Error Code");
    EXPECT_STREQ(c.Detail[0].b_[1], "Busy");
    EXPECT_STREQ(c.Detail[0].b_[15], "Unknown");
    // Detail entries are indexed by the number in their element name, so Detail3 fills entry 3 and
    // entries 1 and 2 stay empty.
    EXPECT_STREQ(c.Detail[1].bit, "") << "an entry not given is unused";
    EXPECT_STREQ(c.Detail[3].param_name, "Reserved");

    // A later customer parse with status False replaces the earlier command and clears Extension.
    ASSERT_EQ(ParseOne(CodeXml("16", "BatteryStatus", "Hex", "Read Word", "<Extension status=\"False\"/>")),
              1);
    EXPECT_EQ(XmlFile.SbsCmd[0].Extension, 0);

    // Limits traced: do_ indexes stop at 31, Detail and b_ at 15, each DetailN may appear once,
    // bit is decimal up to 32, and param_name holds up to 127 characters.
    struct Case {
        std::string ext;
        std::string detail;
    } const cases[] = {
        {"<Extension status=\"True\" do_3=\"TENLETTERS\"/>", "do_3 is longer than 9 characters"},
        {"<Extension status=\"True\" do_32=\"X\"/>", "do_32 is beyond the 32 bit names"},
        {"<Extension status=\"True\"><Detail16 bit=\"1\"/></Extension>",
         "Detail16 is beyond the 16 detail entries"},
        {"<Extension status=\"True\"><Detail2 bit=\"1\"/><Detail2 bit=\"2\"/></Extension>",
         "Detail2 is given twice"},
        {"<Extension status=\"True\"><Detail0 bit=\"1\" b_16=\"X\"/></Extension>",
         "b_16 is beyond the 16 state texts"},
        {"<Extension status=\"True\"><Detail0 bit=\"33\"/></Extension>", "bit = 33 is wider than 32 bits"},
        {"<Extension status=\"True\"><Detail0 bit=\"4b\"/></Extension>", "bit = 4b is not a decimal number"},
        {"<Extension status=\"True\"><Detail0 bit=\"1\" param_name=\"" + std::string(128, 'p') +
             "\"/></Extension>",
         "param_name is longer than 127 characters"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ParseOne(CodeXml("16", "BatteryStatus", "Hex", "Read Word", k.ext)), 0) << k.ext;
        EXPECT_EQ(Only(), "Configuration File Error!\n<" + k.detail + ">\nParameter name is [BatteryStatus]");
    }
}

TEST_F(SbsTest, DividedFieldsUpTo32) {
    // Builds n Field elements named Cell1 onward, each 2 bytes shown as SDec in mV.
    auto fields = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "<Field Divide_Name=\"Cell" + std::to_string(i + 1) +
                 "\" Divide_Size=\"2\" Divide_Disp=\"SDec\" Divide_Unit=\"mV\"/>";
        return s;
    };
    // num="20" is hexadecimal, 0x20 = 32, matching the 32 fields; c.num holds the decoded 32.
    ASSERT_EQ(ParseOne(CodeXml("3C", "CellVoltage", "Hex(Block)", "Read Block",
                               "<Divide status=\"True\" num=\"20\">" + fields(32) + "</Divide>")),
              1);
    const ST_SBS_XML_TBL& c = XmlFile.SbsCmd[0];
    EXPECT_EQ(c.Divide, 1);
    EXPECT_EQ(c.num, 32);
    EXPECT_STREQ(c.DivideField[31].Divide_Name, "Cell32");
    EXPECT_EQ(c.DivideField[31].Divide_Size, 2);
    // Divide_Disp takes the Base codes, so SDec gives 2.
    EXPECT_EQ(c.DivideField[31].Divide_Disp, 2);
    EXPECT_STREQ(c.DivideField[31].Divide_Unit, "mV");

    const char* tooMany = "The number of data that can be divided and displayed exceeds the maximum value!";
    // Without num the Field count alone is checked, and 33 is over the maximum.
    EXPECT_EQ(ParseOne(CodeXml("3C", "CV", "Hex", "Read Block",
                               "<Divide status=\"True\">" + fields(33) + "</Divide>")),
              0);
    EXPECT_EQ(Only(), tooMany);
    // num="21" is 0x21 = 33 and is refused with the same message even with no Field elements.
    EXPECT_EQ(ParseOne(CodeXml("3C", "CV", "Hex", "Read Block", "<Divide status=\"True\" num=\"21\"/>")), 0);
    EXPECT_EQ(Only(), tooMany);
    // A num of 3 against two fields is a mismatch reported with both counts.
    EXPECT_EQ(ParseOne(CodeXml("3C", "CV", "Hex", "Read Block",
                               "<Divide status=\"True\" num=\"3\">" + fields(2) + "</Divide>")),
              0);
    EXPECT_EQ(Only(),
              "Configuration File Error!\n<Divide num = 3 does not match the 2 Field elements>\nParameter "
              "name is [CV]");
    // Divide_Disp goes through the Base check, so a unit text there is refused under the field's
    // own name.
    EXPECT_EQ(ParseOne(CodeXml("3C", "CV", "Hex", "Read Block",
                               "<Divide status=\"True\"><Field Divide_Name=\"Cell1\" Divide_Size=\"2\" "
                               "Divide_Disp=\"mV\"/></Divide>")),
              0);
    EXPECT_EQ(Only(), "Unknown format!\n<Base = mV>\nParameter name is [Cell1]");
}

TEST_F(SbsTest, CustomerValuesAndTheirDefaults) {
    // Absent codes read 0x7FFFFFFF; the standard definition does not touch the customer values.
    ASSERT_EQ(ParseOne(CodeXml("09", "Voltage"), "", "OperationStatusCmd=\"54\""), 1);
    EXPECT_EQ(XmlFile.ExtraFuncCmd, ABSENT_CMD_CODE);
    EXPECT_EQ(XmlFile.OperationStatusCmd, 0x54);
    EXPECT_EQ(XmlFile.SealCmd, 0x7FFFFFFF);
    EXPECT_EQ(XmlFile.PfCmd, 0x7FFFFFFF);
    EXPECT_EQ(XmlFile.FlashReadFunc, 0);
    EXPECT_EQ(XmlFile.Alert, 0);
    // A standard parse ignores SealCmd and ExtraFuncCmd in Info and keeps the OperationStatusCmd
    // set by the customer parse before it.
    EXPECT_EQ(XmlFile.ParseSbsXmlText(
                  SbsXml("num=\"1\" SealCmd=\"11\" ExtraFuncCmd=\"22\"", CodeXml("09", "V")), false),
              1);
    EXPECT_EQ(XmlFile.SealCmd, ABSENT_CMD_CODE);
    EXPECT_EQ(XmlFile.OperationStatusCmd, 0x54);

    const std::string body =
        CodeXml("09", "Voltage") +
        "<Mode number=\"00\" name=\"Normal\"/><Mode number=\"1A\" name=\"Sleep\"/>"
        "<Failure number=\"01\" reason=\"Over voltage\"/>"
        "<Alert status=\"True\" GaugeBit_0=\"ACOH\" GaugeBit_31=\"G31\" SafetyBit_5=\"ODC2\"/>";
    // Command codes accept a 0x prefix and lower case, an empty PfCmd counts as absent, and
    // FlashReadFunc "True" sets the flag to 1.
    ASSERT_EQ(
        XmlFile.ParseSbsXmlText(
            SbsXml("num=\"1\" ExtraFuncCmd=\"70\" SealCmd=\"0x5a\" PfCmd=\"\" FlashReadFunc=\"True\"", body),
            true),
        1);
    EXPECT_EQ(XmlFile.ExtraFuncCmd, 0x70);
    EXPECT_EQ(XmlFile.SealCmd, 0x5A);
    EXPECT_EQ(XmlFile.PfCmd, ABSENT_CMD_CODE) << "empty counts as absent";
    EXPECT_EQ(XmlFile.FlashReadFunc, 1);
    EXPECT_EQ(XmlFile.ModeNum, 2);
    // Mode numbers are hexadecimal, so "1A" gives 0x1A.
    EXPECT_EQ(XmlFile.Mode[1].number, 0x1A);
    EXPECT_STREQ(XmlFile.Mode[1].text, "Sleep");
    EXPECT_EQ(XmlFile.FailureNum, 1);
    EXPECT_STREQ(XmlFile.Failure[0].text, "Over voltage");
    EXPECT_EQ(XmlFile.Alert, 1);
    EXPECT_STREQ(XmlFile.GaugeBit[0], "ACOH");
    EXPECT_STREQ(XmlFile.GaugeBit[31], "G31");
    EXPECT_STREQ(XmlFile.SafetyBit[5], "ODC2");
    // Bit names not given stay empty.
    EXPECT_STREQ(XmlFile.SafetyBit[0], "");

    // Alert status accepts only True or False, its message naming no parameter; GaugeBit and
    // SafetyBit indexes stop at 31 and their texts at 31 characters; an Info command code above FF
    // is refused under the name Info.
    struct Case {
        std::string body, info, message;
    } const cases[] = {
        {"<Alert status=\"Yes\"/>", "", "Unknown format!\n<alert = Yes>"},
        {"<Alert status=\"True\" GaugeBit_32=\"X\"/>", "",
         "Configuration File Error!\n<GaugeBit_32 is beyond the 32 bit names>\nParameter name is [Alert]"},
        {"<Alert status=\"True\" SafetyBit_1=\"" + std::string(32, 's') + "\"/>", "",
         "Configuration File Error!\n<SafetyBit_1 is longer than 31 characters>\nParameter name is [Alert]"},
        {"", "SealCmd=\"1FF\"",
         "Configuration File Error!\n<SealCmd = 1FF is not a command code (00 to FF)>\nParameter name is "
         "[Info]"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ParseOne(CodeXml("09", "V"), k.body, k.info), 0) << k.body << k.info;
        EXPECT_EQ(Only(), k.message);
    }
    std::string modes;
    // 257 Mode entries are one over the 256 limit.
    for (int i = 0; i < 257; ++i) modes += "<Mode number=\"1\" name=\"m\"/>";
    EXPECT_EQ(ParseOne(CodeXml("09", "V"), modes), 0);
    EXPECT_EQ(Only(), "Configuration File Error!\n<More than 256 Mode entries>");
    // ModeNum still holds the 2 entries of the last accepted parse.
    EXPECT_EQ(XmlFile.ModeNum, 2) << "unchanged";

    // FlashReadFunc is set by "True" alone; any other text clears it without refusing the definition.
    for (const char* text : {"yes", "False", "true"}) {
        ASSERT_EQ(ParseOne(CodeXml("09", "V"), "", std::string("FlashReadFunc=\"") + text + "\""), 1);
        EXPECT_EQ(XmlFile.FlashReadFunc, 0) << text;
    }
}

TEST_F(SbsTest, MalformedXmlAndWrongRootAreRefused) {
    struct Case {
        std::string xml, message;
    } const cases[] = {
        {"<SBS><Info num=\"0\"></SBS>",
         "Configuration File Error!\n<XML: Start-end tags mismatch at byte 21>"},
        {"", "Configuration File Error!\n<XML: No document element found at byte 0>"},
        {"<MEM><Info num=\"0\"/></MEM>", "Configuration File Error!\n<the root element is not SBS>"},
        {"<SBS/>", "Configuration File Error!\n<Info element is missing>"},
        {"<SBS><Info num=\"0\"/><Info num=\"0\"/></SBS>", "Configuration File Error!\n<Info is given twice>"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(XmlFile.ParseSbsXmlText(k.xml, true), 0) << k.xml;
        EXPECT_EQ(Only(), k.message);
    }
}

TEST_F(SbsTest, UserCsvDefinition) {
    // A UTF-8 byte order mark, a # comment line, CRLF line ends and a blank line are all accepted,
    // and the Device, Version and SubVersion lines come first.
    const std::string csv =
        "\xEF\xBB\xBF# user SBS\r\n"
        "Device,GLX7-N\r\nVersion,1.05\r\nSubVersion,1A\r\n\r\n"
        "OperationStatusCmd,54\r\n"
        "Code,09,Voltage,mV,,Dec,Read Word\r\n"
        "Code, 16 ,\"Battery, Status\",,,Hex,Read Word,EC0,EC1,,,FD,,,,,,,,,,,\r\n"
        "Mode,00,Normal\r\nFailure,01,\"Over \"\"voltage\"\"\"\r\n"
        "Alert,True\r\nGaugeBit,3,AOCC1\r\nSafetyBit,31,ADP\r\nFlashReadFunc,1\r\n";
    // Fields are trimmed, so " 16 " gives "16"; a quoted field keeps its comma, and a doubled
    // quote inside quotes becomes one quote.
    ASSERT_EQ(XmlFile.ParseSbsCsvText(csv), 1) << ui.LastText();
    EXPECT_EQ(XmlFile.SbsCmdNum, 2);
    EXPECT_STREQ(XmlFile.SbsCmd[1].Code, "16");
    EXPECT_STREQ(XmlFile.SbsCmd[1].Name, "Battery, Status");
    // Code fields after the access text are bit names from do_0 on, so EC0, EC1, two empty fields
    // and FD put FD at do_4.
    EXPECT_EQ(XmlFile.SbsCmd[1].Extension, 1) << "bit names make a status register";
    EXPECT_STREQ(XmlFile.SbsCmd[1].do_[4], "FD");
    EXPECT_EQ(XmlFile.SbsCmd[0].Extension, 0);
    EXPECT_EQ(XmlFile.OperationStatusCmd, 0x54);
    // SealCmd has no line in the file, so it reads as absent.
    EXPECT_EQ(XmlFile.SealCmd, ABSENT_CMD_CODE);
    EXPECT_STREQ(XmlFile.Failure[0].text, "Over \"voltage\"");
    EXPECT_EQ(XmlFile.Alert, 1);
    EXPECT_STREQ(XmlFile.GaugeBit[3], "AOCC1");
    EXPECT_STREQ(XmlFile.SafetyBit[31], "ADP");
    EXPECT_EQ(XmlFile.FlashReadFunc, 1);

    // SubVersion may be empty, while an empty Device is refused.
    const std::string head = "Device,GLX7-N\nVersion,1.05\nSubVersion,\n";
    // A Code line needs six fields after its tag (code, name, unit, unit2, base and access) and
    // takes at most 38, the six plus 32 bit names; the 33 extra commas before X make 39.
    struct Case {
        std::string csv, message;
    } const cases[] = {
        {"Version,1.05\nDevice,GLX7-N\nCode,09,V,mV,,Dec,Read Word\n",
         "Configuration File Error!\n<line 3: the file must begin with one Device, one Version and one "
         "SubVersion line>"},
        {"Device,GLX7-N\n", "Configuration File Error!\n<Device, Version and SubVersion lines are missing>"},
        {"Device,\nVersion,1\nSubVersion,\n", "Configuration File Error!\n<line 1: Device is empty>"},
        {head + "Code,09,V,mV,,Dec\n", "Configuration File Error!\n<line 4: Code needs 6 fields>"},
        {head + "Cmd,09\n", "Configuration File Error!\n<line 4: unknown line tag Cmd>"},
        {head + "Code,09,\"V,mV,,Dec,Read Word\n",
         "Configuration File Error!\n<line 4: a quoted field is not closed>"},
        {head + "Code,09,V,mV,,Dec,Read Word" + std::string(33, ',') + "X\n",
         "Configuration File Error!\n<line 4: Code has more than 38 fields>"},
        {head + "Code,09,V,mV,,Decimal,Read Word\n",
         "Unknown format!\n<Base = Decimal>\nParameter name is [V]"},
        {head + "Alert,maybe\n", "Unknown format!\n<alert = maybe>"},
        {head + "GaugeBit,32,X\n",
         "Configuration File Error!\n<GaugeBit_32 is beyond the 32 bit names>\nParameter name is [Alert]"},
    };
    // Base, Alert and bit-index checks give the same messages as the XML form.
    for (const Case& k : cases) {
        EXPECT_EQ(XmlFile.ParseSbsCsvText(k.csv), 0) << k.csv;
        EXPECT_EQ(Only(), k.message);
    }
    EXPECT_EQ(XmlFile.SbsCmdNum, 2) << "unchanged by the refused files";
}

TEST_F(SbsTest, FileOperationsReadDecipherAndReportTheFile) {
    // Standard XML with an empty Device attribute and two commands.
    const std::string stdXml = SbsXml("num=\"2\" Device=\"\" ver=\"1.00\"",
                                      CodeXml("08", "Temperature", "Temp") + CodeXml("09", "Voltage", "Dec"));
    // WriteBin writes the form the readers can decipher; the plain copy written by Write below is
    // refused as not hexadecimal text.
    std::string stdPath = WriteBin("configuration/sbs/SBS_STD.bin", stdXml);
    EXPECT_EQ(XmlFile.ParseXmlFile_SBS_STD(stdPath), 1);
    EXPECT_EQ(XmlFile.SbsCmdNum, 2);

    std::string customer = WriteBin("configuration/sbs/C#SBS.bin",
                                    SbsXml("num=\"1\" SealCmd=\"5A\"", CodeXml("0A", "Current", "SDec")));
    EXPECT_EQ(XmlFile.ParseXmlFile_SBS_Customer(customer), 1);
    // Reading the customer file replaces the two standard commands with its one.
    EXPECT_EQ(XmlFile.SbsCmdNum, 1) << "the customer definition refills from entry 0";
    EXPECT_EQ(XmlFile.SealCmd, 0x5A);
    EXPECT_STREQ(XmlFile.SbsCmd[1].Name, "") << "entries beyond the count are cleared";

    std::string missing = temp.PathOf("configuration/sbs/none.bin");
    // A file that cannot be read gives a message ending with its path.
    EXPECT_EQ(XmlFile.ParseXmlFile_SBS_Customer(missing), 0);
    EXPECT_EQ(Only(), "Cannot read the file!\n - " + missing);
    std::string plain = Write("configuration/sbs/plain.bin", stdXml);
    EXPECT_EQ(XmlFile.ParseXmlFile_SBS_STD(plain), 0);
    EXPECT_EQ(Only(), "The file cannot be deciphered!\n<not hexadecimal text>\n - " + plain);
    std::string csv = temp.PathOf("configuration/sbs/none.csv");
    EXPECT_EQ(XmlFile.ParseCsvFile_SBS(csv), 0);
    EXPECT_EQ(Only(), "Cannot read the file!\n - " + csv);
    // None of the failed reads changed the command table.
    EXPECT_EQ(XmlFile.SbsCmdNum, 1);

    // InitXmlParams clears the command count and the entry texts.
    XmlFile.InitXmlParams();
    EXPECT_EQ(XmlFile.SbsCmdNum, 0);
    EXPECT_STREQ(XmlFile.SbsCmd[0].Name, "");
}

}  // namespace
