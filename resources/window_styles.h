#pragma once

#include <cstdint>

// Style bits of the module's window resources, with the values the templates were made with.
// The templates name them (WS_CHILD, ...); the dialog builder and the page read them.

// Window styles.
inline constexpr uint32_t WS_OVERLAPPED = 0x00000000;
inline constexpr uint32_t WS_POPUP = 0x80000000;
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_CAPTION = 0x00C00000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_VSCROLL = 0x00200000;
inline constexpr uint32_t WS_HSCROLL = 0x00100000;
inline constexpr uint32_t WS_SYSMENU = 0x00080000;
inline constexpr uint32_t WS_GROUP = 0x00020000;
inline constexpr uint32_t WS_TABSTOP = 0x00010000;

// Extended window styles.
inline constexpr uint32_t WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr uint32_t WS_EX_APPWINDOW = 0x00040000;

// Dialogs.
inline constexpr uint32_t DS_SETFONT = 0x00000040;
inline constexpr uint32_t DS_MODALFRAME = 0x00000080;

// Buttons, static texts, edits, list boxes.
inline constexpr uint32_t BS_PUSHBUTTON = 0x00000000;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x00000001;
inline constexpr uint32_t BS_AUTOCHECKBOX = 0x00000003;
inline constexpr uint32_t SS_LEFT = 0x00000000;
inline constexpr uint32_t ES_LEFT = 0x00000000;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x00000080;
inline constexpr uint32_t LBS_NOTIFY = 0x00000001;
inline constexpr uint32_t LBS_NOINTEGRALHEIGHT = 0x00000100;

// Control bars: a tool bar at the top with a bottom border and tool tips.
inline constexpr uint32_t CBRS_TOOLTIPS = 0x00000010;
inline constexpr uint32_t CBRS_BORDER_BOTTOM = 0x00000800;
inline constexpr uint32_t CBRS_ALIGN_TOP = 0x00002000;
inline constexpr uint32_t CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
