#pragma once
// For tests and benchmarks: the main frame's own hooks passed on, for a caller that changes one or two of
// them (the row Target Select picks, a record of a load's steps).
#include <cstring>
#include <string>

#include "app/config/ShellHooks.h"
#include "app/config/TargetConfig.h"
#include "app/shell/MainFrame.h"
#include "definitions/XmlFile.h"

class CFrameHooks : public CShellHooks {
  public:
    explicit CFrameHooks(CMainFrame& frame) : frame_(frame) {}
    void UpdateDisableFunc() override { frame_.UpdateDisableFunc(); }
    void UpdateMenu() override { frame_.UpdateMenu(); }
    void UpdateExecButton() override { frame_.UpdateExecButton(); }
    void SetToCurrentInfoForSb() override { frame_.SetToCurrentInfoForSb(); }
    bool CloseOpenedDocument() override { return frame_.CloseOpenedDocument(); }
    void OpenFirstEnabledFunction() override { frame_.OpenFirstEnabledFunction(); }
    bool RunTargetSelect() override { return frame_.RunTargetSelect(); }
    bool RunPassword(std::string& typed) override { return frame_.RunPassword(typed); }
    bool RunPreparation() override { return frame_.RunPreparation(); }
    void ShowLoadStep(const std::string& step) override { frame_.ShowLoadStep(step); }

  protected:
    CMainFrame& frame_;
};

// Target Select's choice of the first memory definition whose name holds part; false when none does.
inline bool SelectMemoryDefinition(const char* part) {
    for (int i = 0; i < XmlFile.MemBinNum; ++i)
        if (std::strstr(XmlFile.MemBinList[i], part) != nullptr) return ApplyTargetSelection(i, -1, false) == 1;
    return false;
}
