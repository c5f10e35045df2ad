#pragma once
// The seal status word over the gauge's seal command, and the auto-unseal that the memory, RMA and
// lifetime-extension readers run before they read protected data. Each is run by a caller on a port it
// has opened.

// false when the seal command is not set or the read failed.
bool ReadSealStatus(long& value);
// false when the seal command is not set or the write failed.
bool WriteSealWord(long value);

// With AUTO_UNSEAL "1" and a seal status other than 1, writes UNSEAL CMD1 and then CMD2 to the seal
// command. 0 when the status read or a write failed (the caller decides what that means), 1 otherwise.
int AutoUnseal();
