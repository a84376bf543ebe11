#pragma once

namespace korvane {

// What the main window asks of the start-up window that opened it: to step aside when the main
// window becomes active, to end the program when the main window closes, and its connection panel
// and about box for the menu.
class IStartWindow {
public:
    virtual ~IStartWindow() = default;
    virtual void HideStartWindow() = 0;
    virtual void CloseStartWindow() = 0;
    virtual void ShowConnectionSettings() = 0;
    virtual void ShowAbout() = 0;
};

} // namespace korvane
