/*
 * Keeps a process-wide list of live bindings. Each Binding adds itself to the list when
 * constructed and removes itself when destroyed, both under registryLock. recorded() copies out
 * the records that belong to one tree. Slider, toggle and combo-box bindings wrap the framework's
 * attachments. Radio groups and steppers install their own onClick handlers instead, which go
 * through readPlain and writePlain.
 */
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
// A function-local static, so the vector already exists when the first binding registers, whatever
// order static objects are built in.
std::vector<Binding*>& registry()
{
    static std::vector<Binding*> bindings;
    return bindings;
}

template <typename Attachment, typename Control>
class AttachmentBinding final : public Binding
{
public:
    // Records one entry with position 0. The attachment needs a real parameter to attach to, so
    // for a missing ID the control is simply left unattached.
    AttachmentBinding (Apvts& tree, const juce::String& parameterID, Control& control, ParameterBindings::Control kind,
                       int items)
        : Binding ({ { &tree, parameterID, kind, &control, items, 0, nullptr } })
    {
        if (tree.getParameter (parameterID) != nullptr)
            attachment = std::make_unique<Attachment> (tree, parameterID, control);
    }

private:
    // Declared in the derived class, so it is destroyed, detaching the control, before the base
    // destructor takes the records out of the registry.
    std::unique_ptr<Attachment> attachment;
};

// One record per button. Each carries the group size as items and its own index as position: for
// example, three buttons give positions 0, 1 and 2, each with items 3.
std::vector<Record> radioRecords (Apvts& tree, const juce::String& parameterID,
                                  const std::vector<juce::Button*>& buttons)
{
    std::vector<Record> records;
    for (size_t i = 0; i < buttons.size(); ++i)
        records.push_back (
            { &tree, parameterID, Control::radioGroup, buttons[i], (int) buttons.size(), (int) i, nullptr });
    return records;
}

// Lights the button of the parameter's value, and only it (for buttons outside a radio group of
// the framework's too); nothing for a missing ID.
void showChoice (const Apvts& tree, const juce::String& parameterID, const std::vector<juce::Button*>& buttons)
{
    const float value = readPlain (tree, parameterID);
    // A missing ID reads as NaN, which fails std::isfinite, so the buttons keep their states.
    if (buttons.empty() || !std::isfinite (value))
        return;
    // Rounds to the nearest index and clamps it. With four buttons, 2.4 lights button 2, 2.6
    // lights button 3, and 7 is clamped to button 3.
    const auto index = (size_t) juce::jlimit (0, (int) buttons.size() - 1, (int) std::lround (value));
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == index, juce::dontSendNotification);
}

class RadioGroupBinding final : public Binding
{
public:
    // The base is built first, from buttonsToUse while it is still intact; only afterwards is the
    // list moved into buttons.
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
            // Each handler holds its own copy of the button list and the tree by reference, so it
            // never reaches back into the binding object.
            button->onClick = [&treeToShow = treeToRead, id, group = buttons, button, i, chosen]
            {
                // A button that toggles itself is sent a click also when another turns it off; one
                // that does not is lit from the value it wrote.
                const bool togglesItself = button->getClickingTogglesState();
                if (togglesItself && !button->getToggleState())
                    return;
                if (chosen)
                    chosen ((int) i);
                if (!togglesItself)
                    showChoice (treeToShow, id, group);
            };
        }
    }

    void showValue() override { showChoice (tree, parameterID, buttons); }

private:
    Apvts& tree;
    juce::String parameterID;
    std::vector<juce::Button*> buttons;
};

// Returns 0 when the ID is missing or names something other than a choice parameter.
int choiceCount (Apvts& tree, const juce::String& parameterID)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterID));
    return choice != nullptr ? choice->choices.size() : 0;
}

// The arrows' records, from the choices there are when bound.
std::vector<Record> stepperRecords (Apvts& tree, const juce::String& parameterID, juce::Button& previous,
                                    juce::Button& next)
{
    // The count is taken once, at binding time. Position -1 marks the previous arrow and +1 the
    // next.
    const int items = choiceCount (tree, parameterID);
    return { { &tree, parameterID, Control::stepper, &previous, items, -1, nullptr },
             { &tree, parameterID, Control::stepper, &next, items, +1, nullptr } };
}

class StepperBinding final : public Binding
{
public:
    StepperBinding (Apvts& tree, const juce::String& parameterID, juce::Button& previous, juce::Button& next,
                    std::function<void()> stepped)
        : Binding (stepperRecords (tree, parameterID, previous, next))
    {
        previous.onClick = [&tree, parameterID, stepped] { step (tree, parameterID, -1, stepped); };
        next.onClick = [&tree, parameterID, stepped] { step (tree, parameterID, +1, stepped); };
    }

private:
    static void step (Apvts& tree, const juce::String& parameterID, int delta, const std::function<void()>& stepped)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterID));
        // This check also keeps the modulo below from dividing by zero.
        if (choice == nullptr || choice->choices.isEmpty())
            return;
        const int n = choice->choices.size();
        // Both remainders kept non-negative, so a step back from the first wraps to the last.
        const int index = ((choice->getIndex() + delta) % n + n) % n;
        // Only a real change is written, so a parameter with a single choice never notifies the
        // host. stepped still runs either way.
        if (index != choice->getIndex())
            writePlain (tree, parameterID, (float) index, Gesture::none);
        if (stepped)
            stepped();
    }
};
} // namespace

Binding::Binding (std::vector<Record> recordsToKeep)
    : records (std::move (recordsToKeep))
{
    // Registering in the base constructor makes every kind of binding visible to recorded() as
    // soon as it exists.
    const std::lock_guard<std::mutex> lock (registryLock);
    registry().push_back (this);
}

Binding::~Binding()
{
    const std::lock_guard<std::mutex> lock (registryLock);
    auto& bindings = registry();
    // The erase-remove idiom drops every entry equal to this pointer.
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
    // The item count is taken now; items added to the box later do not change the record.
    return std::make_unique<AttachmentBinding<Apvts::ComboBoxAttachment, juce::ComboBox>> (
        tree, parameterID, comboBox, Control::comboBox, comboBox.getNumItems());
}

ParameterBinding bindRadioGroup (Apvts& tree, const juce::String& parameterID, std::vector<juce::Button*> buttons,
                                 std::function<void (int)> chosen)
{
    return std::make_unique<RadioGroupBinding> (tree, parameterID, std::move (buttons), std::move (chosen));
}

ParameterBinding bindStepper (Apvts& tree, const juce::String& parameterID, juce::Button& previous, juce::Button& next,
                              std::function<void()> stepped)
{
    return std::make_unique<StepperBinding> (tree, parameterID, previous, next, std::move (stepped));
}

std::vector<Record> recorded (const Apvts& tree)
{
    std::vector<Record> found;
    const std::lock_guard<std::mutex> lock (registryLock);
    // Records are copied out, so the returned vector outlives the lock. The binding pointer in
    // each copy is only valid while that binding lives.
    for (auto* binding : registry())
        for (const auto& record : binding->records)
            if (record.tree == &tree)
            {
                found.push_back (record);
                // The stored records keep binding null; it is filled in only on the copies handed
                // out.
                found.back().binding = binding;
            }
    return found;
}

float readPlain (const Apvts& tree, const juce::String& parameterID)
{
    // The value the processor reads, not one converted back from 0..1 (which may differ in the last bit).
    auto* value = tree.getRawParameterValue (parameterID);
    return value != nullptr ? value->load() : std::numeric_limits<float>::quiet_NaN();
}

void writePlain (Apvts& tree, const juce::String& parameterID, float plainValue, Gesture gesture)
{
    auto* parameter = tree.getParameter (parameterID);
    if (parameter == nullptr || !std::isfinite (plainValue))
        return;
    const auto& range = parameter->getNormalisableRange();
    // jmax keeps the upper bound from falling below the lower one, so jlimit always gets its
    // bounds in order. For example, with a range of 0..10, a value of 12 becomes 10.
    const float clamped = juce::jlimit (range.start, juce::jmax (range.end, range.start), plainValue);
    // Only Gesture::own wraps the write in begin and end; none and heldByCaller both write bare.
    if (gesture == Gesture::own)
        parameter->beginChangeGesture();
    // For a linear range 0..10 with interval 1, a value of 3.4 snaps to 3 and is sent to the host
    // as 0.3.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (clamped)));
    if (gesture == Gesture::own)
        parameter->endChangeGesture();
}
} // namespace ParameterBindings
