/*
 * Builds dialog windows that have the system title bar before they first reach the desktop, and
 * launches them as modal dialogs. LaunchDialogAsync passes the launch options to a LaunchedDialog,
 * which takes over their content, enters the modal state and is deleted when dismissed.
 */
#include "NativeDialogWindow.h"

#include "ModalOwner.h"

NativeDialogWindow::NativeDialogWindow(const juce::String& title, juce::Colour background, bool escapeCloses,
                                       bool resizable, juce::Component* content, bool ownsContent,
                                       juce::Component* centreAround)
    : DialogWindow(title, background, escapeCloses, false)
{
    // Set before addToDesktop below, so the peer is created once, already with the native bar.
    setUsingNativeTitleBar(true);
    if (ownsContent)
        setContentOwned(content, true);
    else
        setContentNonOwned(content, true);
    centreAroundComponent(centreAround, getWidth(), getHeight());
    setResizable(resizable, false);
    addToDesktop();
}

namespace {

class LaunchedDialog : public ScopedModal<NativeDialogWindow> {
public:
    explicit LaunchedDialog(juce::DialogWindow::LaunchOptions& options)
        : ScopedModal(options.dialogTitle, options.dialogBackgroundColour, options.escapeKeyTriggersCloseButton,
                      options.resizable, options.content.get(), options.content.willDeleteObject(),
                      options.componentToCentreAround)
    {
        // The window now holds the content, owned or not, so the options must let go of it without
        // deleting it.
        options.content.release();
    }
    void closeButtonPressed() override { setVisible(false); }
};

} // namespace

juce::DialogWindow* LaunchDialogAsync(juce::DialogWindow::LaunchOptions& options)
{
    auto* dialog = new LaunchedDialog(options);
    // The third argument deletes the dialog when it is dismissed, so the caller must not delete
    // it.
    dialog->enterModalState(true, nullptr, true);
    return dialog;
}
