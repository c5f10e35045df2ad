/* The C interface of the tool's two optional driver libraries, libKtxGpibCtrl.so (multimeters over SCPI)
 * and libKtxMailCtrl.so (mail over SMTP). The tool loads them by name at run time and uses them only when
 * every entry point below resolves. Plain C structs in their natural layout; nothing depends on byte
 * offsets. */
#ifndef KTX_CTRL_H
#define KTX_CTRL_H

#ifdef __cplusplus
extern "C" {
#endif

#define KTX_EXPORT __attribute__((visibility("default")))

/* ---- GPIB ------------------------------------------------------------------------------------------ */

typedef int KTX_GPIB_RESULT;
enum {
    KTX_GPIB_SUCCESS = 0,
    KTX_GPIB_FAILURE = 1,
    KTX_GPIB_UPDATE_NEEDED = 2, /* Initialize found a list already built: call UpdateInstrInfo */
    KTX_GPIB_NOT_SUPPORTED = 3,
    KTX_GPIB_TIMEOUT = 4, /* the instrument did not answer within its time-out */
    KTX_GPIB_INVALID_HANDLE = 5
};

#define KTX_GPIB_MAX_INSTRUMENTS 15
#define KTX_GPIB_NAME_SIZE 256
#define KTX_GPIB_MODEL_SINGLE 1
#define KTX_GPIB_MODEL_TWO_CHANNEL 14
#define KTX_GPIB_TYPE_DMM 3

typedef struct KTX_GPIB_INFO {
    int model;    /* KTX_GPIB_MODEL_TWO_CHANNEL for a two-channel meter */
    int channels; /* 1 or 2 */
    int type;     /* KTX_GPIB_TYPE_DMM for a digital multimeter */
    int index;    /* position in the options file, 1-based */
    int handle;   /* passed to the other calls */
} KTX_GPIB_INFO;

typedef enum KTX_GPIB_MEASUREMENT_FUNC {
    KTX_GPIB_DCV = 0,
    KTX_GPIB_ACV = 1,
    KTX_GPIB_DCC = 2,
    KTX_GPIB_ACC = 3
} KTX_GPIB_MEASUREMENT_FUNC;

typedef enum KTX_GPIB_MEASUREMENT_RESO {
    KTX_GPIB_MICRO = 0,
    KTX_GPIB_MILLI = 1,
    KTX_GPIB_STD = 2
} KTX_GPIB_MEASUREMENT_RESO;

/* Told of every line sent (direction 0) and received (direction 1). */
typedef void (*KTX_GPIB_CALLBACK)(int handle, int direction, const char* text);

KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_GetDriverVersion(int* major, int* minor);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_Initialize(KTX_GPIB_INFO list[KTX_GPIB_MAX_INSTRUMENTS], int* count);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_UpdateInstrInfo(KTX_GPIB_INFO list[KTX_GPIB_MAX_INSTRUMENTS], int* count);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_Finalize(void);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_SetCallback(KTX_GPIB_CALLBACK callback);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_GetInstrName(int handle, char name[KTX_GPIB_NAME_SIZE]);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_Open(int handle);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_Close(int handle);
/* Source functions of power supplies: a multimeter has none (KTX_GPIB_NOT_SUPPORTED). */
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_SetVoltage(int handle, double volts);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_GetVoltage(int handle, double* volts);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_SetCurrent(int handle, double amperes);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_GetCurrent(int handle, double* amperes);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_SetPower(int handle, double watts);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_GetPower(int handle, double* watts);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_SetAndOutputVoltage(int handle, double volts);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_SetAndOutputCurrent(int handle, double amperes);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_SetAndOutputPower(int handle, double watts);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_StartSpecifiedOutput(int handle, int output);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_StopSpecifiedOutput(int handle, int output);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_StartOutput(int handle);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_StopOutput(int handle);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_SetMeasurementType(int handle, int type);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_SetMeasurementFunc(int handle, int func);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_SetMeasurementFunc_2ch(int handle, int func);
/* The reading in units of the resolution (Micro: micro-volts or micro-amperes); the value is left as it
 * was when the meter gives no reading. */
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_ReadMeasurementValue(int handle, int resolution, int* value);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_ReadMeasurementValue2(int handle, int resolution, int* valueA,
                                                          int* valueB);
/* Raw SCPI: one command line out; one reply line in (at most size - 1 characters, NUL-terminated). */
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_Send(int handle, const char* command);
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_Receive(int handle, char* reply, int size);
/* Beyond the 28 names of the presence test (a caller looks it up when it wants it): why the index-th
   configured instrument that the last listing left out cannot be used ("INSTR_n (address): reason").
   KTX_GPIB_FAILURE when there is no such instrument. */
KTX_EXPORT KTX_GPIB_RESULT KTX_GPIB_GetMissingInstr(int index, char text[KTX_GPIB_NAME_SIZE]);

/* ---- Mail ------------------------------------------------------------------------------------------ */

typedef int KTX_MAIL_RESULT;
enum {
    KTX_MAIL_SUCCESS = 0,
    KTX_MAIL_FAILURE = 1,
    KTX_MAIL_INVALID_DOMAIN = 2,
    KTX_MAIL_DECRYPT_FAILED = 4,
    KTX_MAIL_AUTH_FAILED = 6
};

#define KTX_MAIL_TEXT_SIZE 256
#define KTX_MAIL_MAX_RECIPIENTS 100
#define KTX_MAIL_ADDRESS_SIZE 128

typedef struct ST_MY_ACCOUNT_INFO {
    char* address;  /* the sender's address, also the login unless the options file names another */
    char* password; /* as KTX_MAIL_EncryptParam returned it when encrypted is 1, else plain */
    int encrypted;
} ST_MY_ACCOUNT_INFO;

typedef struct ST_SEND_MAIL_INFO {
    int count; /* recipients used */
    char to[KTX_MAIL_MAX_RECIPIENTS][KTX_MAIL_ADDRESS_SIZE];
    char* subject;
    char* body;
    int reserved; /* 0 */
} ST_SEND_MAIL_INFO;

KTX_EXPORT KTX_MAIL_RESULT KTX_MAIL_GetDriverVersion(int* major, int* minor);
/* Enciphers a password (at most 119 bytes) into hexadecimal text that fits the output. */
KTX_EXPORT KTX_MAIL_RESULT KTX_MAIL_EncryptParam(const char plain[KTX_MAIL_TEXT_SIZE],
                                                 char enciphered[KTX_MAIL_TEXT_SIZE]);
KTX_EXPORT KTX_MAIL_RESULT KTX_MAIL_Send(const ST_MY_ACCOUNT_INFO* account, const ST_SEND_MAIL_INFO* mail);

/* Function types of the loader. */
typedef KTX_GPIB_RESULT (*KTX_GPIB_GetDriverVersion_t)(int*, int*);
typedef KTX_GPIB_RESULT (*KTX_GPIB_Initialize_t)(KTX_GPIB_INFO*, int*);
typedef KTX_GPIB_RESULT (*KTX_GPIB_Finalize_t)(void);
typedef KTX_GPIB_RESULT (*KTX_GPIB_GetInstrName_t)(int, char*);
typedef KTX_GPIB_RESULT (*KTX_GPIB_GetMissingInstr_t)(int, char*);
typedef KTX_GPIB_RESULT (*KTX_GPIB_Handle_t)(int);
typedef KTX_GPIB_RESULT (*KTX_GPIB_SetFunc_t)(int, int);
typedef KTX_GPIB_RESULT (*KTX_GPIB_Read_t)(int, int, int*);
typedef KTX_GPIB_RESULT (*KTX_GPIB_Read2_t)(int, int, int*, int*);
typedef KTX_MAIL_RESULT (*KTX_MAIL_EncryptParam_t)(const char*, char*);
typedef KTX_MAIL_RESULT (*KTX_MAIL_Send_t)(const ST_MY_ACCOUNT_INFO*, const ST_SEND_MAIL_INFO*);

#ifdef __cplusplus
}
#endif

#endif
