// Run after every test of the views: no instance may end with an undo step still
// open, since the next edit would join it and one undo would take both back. The
// fixtures empty the message queue before they let their instrument go.

#include "manager/BWActionManager.h"

#include <gtest/gtest.h>

namespace
{
struct OpenUndoStepCheck : testing::EmptyTestEventListener
{
    int before = 0;
    void OnTestStart (const testing::TestInfo&) override { before = BWActionManager::instancesEndedWithAStepOpen(); }
    void OnTestEnd (const testing::TestInfo& test) override
    {
        const int left = BWActionManager::instancesEndedWithAStepOpen() - before;
        if (left != 0)
            ADD_FAILURE() << test.test_suite_name() << "." << test.name() << " left " << left
                          << " undo step(s) open when its instrument went away";
    }
};

// Ahead of the result printer, so that a failure found here is printed with its test.
const bool installed = [] {
    auto& listeners = testing::UnitTest::GetInstance()->listeners();
    auto* printer = listeners.Release (listeners.default_result_printer());
    listeners.Append (new OpenUndoStepCheck);
    if (printer != nullptr)
        listeners.Append (printer);
    return true;
}();
} // namespace
