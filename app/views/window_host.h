#pragma once

namespace tessaline {

// The application's own windows that other windows open (the settings window
// from the popover's footer, the onboarding window from its menu). The shell
// provides the real one; views built without a shell (tests, pictures) get
// one that opens nothing.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual void showSettings() {}
    virtual void showOnboarding() {}
    // Takes a quit the user asked for (the quit button, Ctrl+Q) through the
    // application's one quit handshake; false when there is none, and the
    // caller asks the model itself.
    virtual bool requestQuit() { return false; }

    // A host that opens nothing.
    static WindowHost& none()
    {
        static WindowHost host;
        return host;
    }
};

} // namespace tessaline
