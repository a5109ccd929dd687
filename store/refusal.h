#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The writing operations whose refusals are reported.
enum class RefusalKind { AppendValue, AppendBool, ClearValues, SetValue, SetBool };

// Message box styles of the refusal box, as the host's window system numbers them.
inline constexpr uint32_t BoxIconStop = 0x10;
inline constexpr uint32_t BoxTopmost = 0x40000;

inline constexpr const char* RefusalCaption = "Project Directive Settings";

// What a refusal report asks to be shown: a modal box with an OK button. The store has no GUI;
// the presenter owns the box (and picks its owner, the application's main window).
struct RefusalBox {
    std::string text;
    std::string caption;
    uint32_t style = 0; // BoxIconStop, with BoxTopmost for the append operations
    bool StopIcon() const { return (style & BoxIconStop) != 0; }
    bool Topmost() const { return (style & BoxTopmost) != 0; }
};

using RefusalPresenter = std::function<void(const RefusalBox&)>;

// Installs the presenter for every refusal box of this copy of the store (module-wide); an empty
// presenter shows nothing. Returns the previous one.
RefusalPresenter SetRefusalPresenter(RefusalPresenter presenter);

// Hands the box to the installed presenter and returns when it is closed; without a presenter
// nothing is shown.
void ShowRefusalBox(const RefusalBox& box);
