// Stand-in optional driver libraries for the tests: every function of the list, each returning 0. A
// variant lacking one function is built with -D<name>=<name>_absent.
#include "app/OptionalLibraries.h"

#define TVK_FAKE_ENTRY(name) \
    extern "C" __attribute__((visibility("default"))) int name() { return 0; }

#ifdef TVK_FAKE_GPIB
TVK_GPIB_FUNCTIONS(TVK_FAKE_ENTRY)
#else
TVK_MAIL_FUNCTIONS(TVK_FAKE_ENTRY)
#endif
