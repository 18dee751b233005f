#include "ui_kit/ParameterBindings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace ParameterBindings
{
namespace
{
using Apvts = juce::AudioProcessorValueTreeState;

// The bindings alive now. Editors of several plug-in instances share the one message thread; the
// lock only guards a test reading the records from another.
std::mutex registryLock;
std::vector<const Binding*>& registry()
{
    static std::vector<const Binding*> bindings;
    return bindings;
}

template <typename Attachment, typename Control>
class AttachmentBinding final : public Binding
{
public:
    AttachmentBinding (Apvts& tree, const juce::String& parameterID, Control& control, ParameterBindings::Control kind,
                       int items)
        : Binding ({ { &tree, parameterID, kind, &control, items } })
    {
        if (tree.getParameter (parameterID) != nullptr)
            attachment = std::make_unique<Attachment> (tree, parameterID, control);
    }

private:
    std::unique_ptr<Attachment> attachment;
};

std::vector<Record> radioRecords (Apvts& tree, const juce::String& parameterID,
                                  const std::vector<juce::Button*>& buttons)
{
    std::vector<Record> records;
    for (auto* button : buttons)
        records.push_back ({ &tree, parameterID, Control::radioGroup, button, (int) buttons.size() });
    return records;
}

class RadioGroupBinding final : public Binding
{
public:
    RadioGroupBinding (Apvts& treeToRead, const juce::String& id, std::vector<juce::Button*> buttonsToUse,
                       std::function<void (int)> chosen)
        : Binding (radioRecords (treeToRead, id, buttonsToUse))
        , tree (treeToRead)
        , parameterID (id)
        , buttons (std::move (buttonsToUse))
    {
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            auto* button = buttons[i];
            button->onClick = [button, i, chosen]
            {
                if (button->getToggleState() && chosen)
                    chosen ((int) i);
            };
        }
    }

    void showValue() override
    {
        const float value = readPlain (tree, parameterID);
        if (buttons.empty() || !std::isfinite (value))
            return;
        const auto index = (size_t) juce::jlimit (0, (int) buttons.size() - 1, (int) std::lround (value));
        // The radio group turns the others off.
        buttons[index]->setToggleState (true, juce::dontSendNotification);
    }

private:
    Apvts& tree;
    juce::String parameterID;
    std::vector<juce::Button*> buttons;
};
} // namespace

Binding::Binding (std::vector<Record> recordsToKeep)
    : records (std::move (recordsToKeep))
{
    const std::lock_guard<std::mutex> lock (registryLock);
    registry().push_back (this);
}

Binding::~Binding()
{
    const std::lock_guard<std::mutex> lock (registryLock);
    auto& bindings = registry();
    bindings.erase (std::remove (bindings.begin(), bindings.end(), this), bindings.end());
}

ParameterBinding bind (Apvts& tree, const juce::String& parameterID, juce::Slider& slider)
{
    return std::make_unique<AttachmentBinding<Apvts::SliderAttachment, juce::Slider>> (tree, parameterID, slider,
                                                                                       Control::slider, 0);
}

ParameterBinding bind (Apvts& tree, const juce::String& parameterID, juce::Button& button)
{
    return std::make_unique<AttachmentBinding<Apvts::ButtonAttachment, juce::Button>> (tree, parameterID, button,
                                                                                       Control::toggle, 0);
}

ParameterBinding bind (Apvts& tree, const juce::String& parameterID, juce::ComboBox& comboBox)
{
    return std::make_unique<AttachmentBinding<Apvts::ComboBoxAttachment, juce::ComboBox>> (
        tree, parameterID, comboBox, Control::comboBox, comboBox.getNumItems());
}

ParameterBinding bindRadioGroup (Apvts& tree, const juce::String& parameterID, std::vector<juce::Button*> buttons,
                                 std::function<void (int)> chosen)
{
    return std::make_unique<RadioGroupBinding> (tree, parameterID, std::move (buttons), std::move (chosen));
}

std::vector<Record> recorded (const Apvts& tree)
{
    std::vector<Record> found;
    const std::lock_guard<std::mutex> lock (registryLock);
    for (const auto* binding : registry())
        for (const auto& record : binding->records)
            if (record.tree == &tree)
                found.push_back (record);
    return found;
}

float readPlain (const Apvts& tree, const juce::String& parameterID)
{
    // The value the processor reads, not one converted back from 0..1 (which may differ in the last bit).
    auto* value = tree.getRawParameterValue (parameterID);
    return value != nullptr ? value->load() : std::numeric_limits<float>::quiet_NaN();
}

void writePlain (Apvts& tree, const juce::String& parameterID, float plainValue)
{
    auto* parameter = tree.getParameter (parameterID);
    if (parameter == nullptr || !std::isfinite (plainValue))
        return;
    const auto& range = parameter->getNormalisableRange();
    const float clamped = juce::jlimit (range.start, juce::jmax (range.end, range.start), plainValue);
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (clamped)));
}
} // namespace ParameterBindings
