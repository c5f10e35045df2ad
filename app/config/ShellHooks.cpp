#include "app/config/ShellHooks.h"

namespace {

// Without a shell (a command-line run): nothing to rebuild, nothing open, every dialog cancelled.
class NoShell : public CShellHooks {
  public:
    void UpdateDisableFunc() override {}
    void UpdateMenu() override {}
    void UpdateExecButton() override {}
    void SetToCurrentInfoForSb() override {}
    bool CloseOpenedDocument() override { return true; }
    void OpenFirstEnabledFunction() override {}
    bool RunTargetSelect() override { return false; }
    bool RunPassword(std::string&) override { return false; }
    bool RunPreparation() override { return false; }
};

NoShell g_noShell;
CShellHooks* g_hooks = nullptr;

}  // namespace

void SetShellHooks(CShellHooks* hooks) { g_hooks = hooks; }

CShellHooks& ShellHooks() { return g_hooks != nullptr ? *g_hooks : g_noShell; }
