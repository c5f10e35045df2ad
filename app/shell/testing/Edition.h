#pragma once
// For tests: the edition a test expects.
#include "app/shell/FunctionTable.h"

// Sets the edition for a scope and gives the one before back at its end.
class CScopedEdition {
  public:
    explicit CScopedEdition(bool evaluation) { SetEvaluationEdition(evaluation); }
    ~CScopedEdition() { SetEvaluationEdition(before_); }
    CScopedEdition(const CScopedEdition&) = delete;
    CScopedEdition& operator=(const CScopedEdition&) = delete;

  private:
    bool before_ = EvaluationEdition();
};

#ifdef TVK_EVALUATION_BUILD
// The edition CMake was asked for (option TVK_EVALUATION), handed to the tests that expect its menus and
// toolbar from outside the tool: a tool built without the option then fails them.
inline constexpr bool kEvaluationBuild = TVK_EVALUATION_BUILD != 0;
#endif
