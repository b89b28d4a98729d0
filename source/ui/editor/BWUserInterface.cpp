/*
 * Hands down two factories whose lambdas capture nothing, so neither depends on an object that
 * might be gone when they run.
 */
#include "ui/editor/BWUserInterface.h"

#include "engine/BWProcessor.h"
#include "ui/editor/BWEditor.h"
#include "ui/kit/BWPopupController.h"

void BWUserInterface::install() noexcept
{
    BWUserNotifier::setFactory (
        []() -> std::unique_ptr<BWUserNotifier> { return std::make_unique<BWPopupController>(); });
    BWProcessor::setEditorFactory ([] (BWProcessor& p) -> juce::AudioProcessorEditor* { return new BWEditor (p); });
}
