#pragma once
// The two optional driver libraries the tool uses when they lie in the application folder: the GPIB
// measurement driver and the mail driver. The tool treats a library as present only when it exports
// every function listed here, looked up by name.
#include <array>
#include <string_view>

inline constexpr const char* kGpibLibraryFile = "libKtxGpibCtrl.so";
inline constexpr const char* kMailLibraryFile = "libKtxMailCtrl.so";
// The mail account and recipients (the mail settings dialog writes it, the logger's mail reads it).
inline constexpr const char* kMailIniName = "MailCtrl.ini";
inline constexpr const char* kDefaultMailSubject = "Abnormality occurrence in the TVK_RAZA2.";

// Every one returns a KTX_GPIB_RESULT (int, 0 success).
#define TVK_GPIB_FUNCTIONS(X)          \
    X(KTX_GPIB_GetDriverVersion)       \
    X(KTX_GPIB_Initialize)             \
    X(KTX_GPIB_Finalize)               \
    X(KTX_GPIB_SetCallback)            \
    X(KTX_GPIB_Open)                   \
    X(KTX_GPIB_Close)                  \
    X(KTX_GPIB_UpdateInstrInfo)        \
    X(KTX_GPIB_SetVoltage)             \
    X(KTX_GPIB_GetVoltage)             \
    X(KTX_GPIB_SetCurrent)             \
    X(KTX_GPIB_GetCurrent)             \
    X(KTX_GPIB_SetPower)               \
    X(KTX_GPIB_GetPower)               \
    X(KTX_GPIB_SetAndOutputVoltage)    \
    X(KTX_GPIB_SetAndOutputCurrent)    \
    X(KTX_GPIB_SetAndOutputPower)      \
    X(KTX_GPIB_StartSpecifiedOutput)   \
    X(KTX_GPIB_StopSpecifiedOutput)    \
    X(KTX_GPIB_StartOutput)            \
    X(KTX_GPIB_StopOutput)             \
    X(KTX_GPIB_SetMeasurementType)     \
    X(KTX_GPIB_SetMeasurementFunc)     \
    X(KTX_GPIB_SetMeasurementFunc_2ch) \
    X(KTX_GPIB_ReadMeasurementValue)   \
    X(KTX_GPIB_ReadMeasurementValue2)  \
    X(KTX_GPIB_Send)                   \
    X(KTX_GPIB_Receive)                \
    X(KTX_GPIB_GetInstrName)

#define TVK_MAIL_FUNCTIONS(X)    \
    X(KTX_MAIL_GetDriverVersion) \
    X(KTX_MAIL_EncryptParam)     \
    X(KTX_MAIL_Send)

// Indexes into CTVK_RAZA2App::gpibFunctions / mailFunctions: GPIB_KTX_GPIB_Open, MAIL_KTX_MAIL_Send, ...
#define TVK_GPIB_INDEX(name) GPIB_##name,
#define TVK_MAIL_INDEX(name) MAIL_##name,
enum GpibFunction : int { TVK_GPIB_FUNCTIONS(TVK_GPIB_INDEX) GPIB_FUNCTION_COUNT };
enum MailFunction : int { TVK_MAIL_FUNCTIONS(TVK_MAIL_INDEX) MAIL_FUNCTION_COUNT };
#undef TVK_GPIB_INDEX
#undef TVK_MAIL_INDEX

#define TVK_FUNCTION_NAME(name) #name,
inline constexpr std::array<std::string_view, GPIB_FUNCTION_COUNT> kGpibFunctionNames{
    TVK_GPIB_FUNCTIONS(TVK_FUNCTION_NAME)};
inline constexpr std::array<std::string_view, MAIL_FUNCTION_COUNT> kMailFunctionNames{
    TVK_MAIL_FUNCTIONS(TVK_FUNCTION_NAME)};
#undef TVK_FUNCTION_NAME

static_assert(GPIB_FUNCTION_COUNT == 28 && MAIL_FUNCTION_COUNT == 3);
