#pragma once

#include <QString>

namespace gloamer {

// The panel's only road to the application: the panel library sits below `app`, so the application
// hands the panel an object of its own that overrides what it offers. A member left as it is here
// does nothing, which is also what the panel expects when the application is not there yet.
class PanelActions {
public:
    virtual ~PanelActions() = default;

    // Closes the panel (and the other floating windows) and shows the settings window.
    virtual void showSettings() { }
    // The header's tag picker has closed; from inside the application the panel takes the keyboard
    // back, from outside it hides.
    virtual void tagPickerDidClose(bool closedFromInside) { (void)closedFromInside; }
    virtual void allowAccessibility() { }
    virtual void showOnboarding() { }
    // A value pasted from the panel, recorded as learned for the field that had the keyboard.
    virtual void recordPaste(const QString& value, bool fromOtherDevice)
    {
        (void)value;
        (void)fromOtherDevice;
    }
    virtual void forgetLearnedValue(const QString& value) { (void)value; }
    // Pastes the suggested value into the field that had the keyboard when the panel opened, and
    // records it as accepted there.
    virtual void recordAndPaste(const QString& value) { (void)value; }
    // Stops suggesting for the field the current suggestion is for and clears the suggestion.
    virtual void dismissSuggestionField() { }
};

} // namespace gloamer
