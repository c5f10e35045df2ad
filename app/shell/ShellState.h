#pragma once
// The shell's rules applied to the live process objects: the configuration snapshot taken from theApp and
// XmlFile, and the availability update that writes theApp's function table.
#include "app/shell/ShellModel.h"

// The current configuration as the definition store and the application object hold it.
SHELL_CONFIG CurrentShellConfig();
// Recomputes the enabled flags of theApp's function table for the current configuration.
void UpdateDisableFunc();
// theApp's enabled flags.
FunctionFlags CurrentEnabledFlags();
