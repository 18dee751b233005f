#include "editor/PlenwickAudioProcessorEditor.h"
#include "core/PlenwickAudioProcessor.h"

#include <gtest/gtest.h>

TEST (PlenwickAudioProcessorEditor, OpensAtTheBaseSizeOnItsProcessor)
{
    PlenwickAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1320);
    EXPECT_EQ (editor->getHeight(), 450);
    EXPECT_EQ (editor->getAudioProcessor(), &processor);
}
