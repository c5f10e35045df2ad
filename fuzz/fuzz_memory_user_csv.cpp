// The user-CSV memory editor's import as the user reaches it: a file of the chosen name is read and its
// reader picked by the extension (text, CSV, DF, S-records, the enciphered .vqf, no extension) into the
// current area of the shipped user CSV definition. Its Extra 2 area is replaced by one that holds every
// display format in the sizes the conversions treat apart (temperatures and dates of three and four bytes,
// "mA250ms" charges, short Binary and Hex fields), so any byte an import stores there is shown in both
// radixes and both display modes. The first input byte chooses:
//   bits 0-2: the file name (kNames); bits 3-4: the area (Fixed, Own, Extra, Extra 2); bit 5: the rest is
//   enciphered with the shipped key first; bit 6: the category view; bit 7: hexadecimal display
// A refused import gives the image back as it was; an accepted one changes only the current area.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/MemoryWorld.h"

namespace {

constexpr const char* kNames[] = {"p.txt", "p.csv", "p.df", "p.mot", "p.vqf", "p.fix", "noext", "P.CSV"};

// Every format in the sizes its conversion treats apart; 64 bytes as the area the sample gives.
constexpr const char* kConversionArea =
    "Area,Extra 2,DC00,DC3F\n"
    "Param,Temperature 4,4,temp,degC,25,Conversions\n"
    "Param,Kelvin 4,4,temp,0.1K,2980,Conversions\n"
    "Param,Temperature 3,3,temp,degC,25,Conversions\n"
    "Param,Temperature 2,2,temp,degC,25,Conversions\n"
    "Param,Temperature 1,1,temp,degC,25,Conversions\n"
    "Param,Date 4,4,date,-,2137/02/26,Dates\n"
    "Param,Date Plus 4,4,date+,-,2024/04/01,Dates\n"
    "Param,Date 3,3,date,-,2009/02/26,Dates\n"
    "Param,Date Plus 3,3,date+,-,2024/04/01,Dates\n"
    "Param,Date 2,2,date,-,2009/02/26,Dates\n"
    "Param,Binary 3,3,Binary,-,010203,Bytes\n"
    "Param,Binary 2,2,Binary,-,0102,Bytes\n"
    "Param,Charge 4,4,u_number,mA250ms,3000,Numbers\n"
    "Param,Unsigned 3,3,u_number,-,0,Numbers\n"
    "Param,Signed 4,4,s_number,-,-1,Numbers\n"
    "Param,Signed 3,3,s_number,-,-1,Numbers\n"
    "Param,Hex 3,3,Hex,-,ABCDEF,Bytes\n"
    "Param,Text Plus,6,string+,-,AB CD,Bytes\n"
    "Param,Text,4,string,-,LION,Bytes\n"
    "Param,[Reserved],2,Hex,-,,\n";

std::string Definition() {
    std::string text =
        fuzzing::SourceFile("resources/config/configuration/memory/GLX7-M_User_Sample_1.02_3_mem.csv");
    const size_t extra2 = text.find("Area,Extra 2,");
    if (extra2 == std::string::npos) __builtin_trap();
    text.resize(extra2);
    return text + kConversionArea;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::World& quiet = fuzzing::Quiet();
    static fuzzing::MemoryWorld world(Definition(), true, MemVariantExt());
    if (size == 0) return 0;
    CMemEditor& e = *world.editor;
    const uint8_t mode = data[0];
    const std::string_view rest = fuzzing::Text(data + 1, size - 1);
    const int area = mode >> 3 & 3;
    const std::string path =
        quiet.folder.Write(kNames[mode & 7], mode & 0x20 ? fuzzing::Enciphered(rest) : std::string(rest));
    e.OnAreaButton(area);
    if (mode & 0x40)
        e.OnBnClickedButtonGenre();
    else
        e.OnBnClickedButtonAddress();
    e.OnSelChangeDispBase(mode & 0x80 ? RADIX_HEX : RADIX_DEC);
    const std::vector<uint8_t> before = world.CheckedImport(path);
    // What was stored is shown on every tab and in the other radix as well.
    e.OnSelChangeDispBase(e.radix == RADIX_HEX ? RADIX_DEC : RADIX_HEX);
    if (e.dispMode == DISP_MODE_GENRE)
        for (int tab = 0; tab < int(e.tabNames.size()); ++tab) e.OnSelChangeTab(tab);
    // The next run starts from the image the definition gives, not from whatever this one left.
    e.image = before;
    return 0;
}
