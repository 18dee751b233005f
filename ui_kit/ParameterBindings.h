#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The one way a control of the UI is bound to a parameter. Each binding records what it binds for
// as long as it lives, so that the whole editor's bindings can be read back and checked against the
// parameter layout. Message thread only.
namespace ParameterBindings
{
enum class Control
{
    slider,
    toggle,
    comboBox,
    radioGroup,
    stepper
};

class Binding;

struct Record
{
    const juce::AudioProcessorValueTreeState* tree;
    juce::String parameterID;
    Control kind;
    juce::Component* control;
    int items;                  // a combo box's items or a radio group's buttons when bound; 0 otherwise
    int position = 0;           // a radio button's index in its group, a stepper button's step (-1 or +1); 0 otherwise
    Binding* binding = nullptr; // the live binding that holds the record, as recorded() hands it out
};

// A live binding. An ID the tree does not hold moves nothing, but is still recorded.
class Binding
{
public:
    virtual ~Binding();

    // A radio group's buttons show the parameter's value now (nothing for the other kinds, whose
    // attachments follow it themselves).
    virtual void showValue() {}

protected:
    explicit Binding (std::vector<Record>);

private:
    std::vector<Record> records;
    friend std::vector<Record> recorded (const juce::AudioProcessorValueTreeState&);

    JUCE_DECLARE_NON_COPYABLE (Binding)
};
} // namespace ParameterBindings

using ParameterBinding = std::unique_ptr<ParameterBindings::Binding>;

namespace ParameterBindings
{
ParameterBinding bind (juce::AudioProcessorValueTreeState&, const juce::String& parameterID, juce::Slider&);
ParameterBinding bind (juce::AudioProcessorValueTreeState&, const juce::String& parameterID, juce::Button&);
ParameterBinding bind (juce::AudioProcessorValueTreeState&, const juce::String& parameterID, juce::ComboBox&);

// Buttons of one radio group standing for a choice's values in order. A click that turns button i
// on calls chosen (i), which writes what it must; the button another turns off calls nothing.
// Buttons that do not toggle themselves call chosen (i) on every click and then show the value.
// showValue() lights the button of the parameter's value, and only it, without a click.
ParameterBinding bindRadioGroup (juce::AudioProcessorValueTreeState&, const juce::String& parameterID,
                                 std::vector<juce::Button*> buttons, std::function<void (int)> chosen);

// A pair of arrows over a choice: a click moves the index one back or on, wrapping at both ends,
// each click an edit of its own without a change gesture; then stepped() runs, for the read-out.
ParameterBinding bindStepper (juce::AudioProcessorValueTreeState&, const juce::String& parameterID,
                              juce::Button& previous, juce::Button& next, std::function<void()> stepped);

// Every binding alive now on this tree.
std::vector<Record> recorded (const juce::AudioProcessorValueTreeState&);

// How a direct write meets the host's change gestures, which hosts use to group an edit for undo
// and automation recording.
enum class Gesture
{
    none,         // a whole edit without one, as an automation point: steps, presets, FIND
    own,          // a whole edit inside a gesture of its own: begin, write, end
    heldByCaller, // part of an edit whose gesture the caller opened and will close (a drag)
};

// A parameter's plain value (NaN for an ID the tree does not hold), and a plain value written to it
// snapped to its range (ignored for such an ID or a value that is not finite), telling the host.
float readPlain (const juce::AudioProcessorValueTreeState&, const juce::String& parameterID);
void writePlain (juce::AudioProcessorValueTreeState&, const juce::String& parameterID, float plainValue, Gesture);
} // namespace ParameterBindings
