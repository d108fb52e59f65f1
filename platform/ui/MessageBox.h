#pragma once
// Message-box styles and the codes of the buttons, as TApplication::MessageBox takes and answers
// them. A style is one button set, one icon and which button is the default, or-ed together.

// Button sets (style & MB_TYPEMASK).
constexpr int MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
              MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF;
// Icons (style & MB_ICONMASK).
constexpr int MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONINFORMATION = 0x40,
              MB_ICONMASK = 0xF0;
// The default button's place in its set (style & MB_DEFMASK).
constexpr int MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0x300;

// The button pressed.
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

#include <QList>

// The buttons of a style's set, in their order on the box.
QList<int> MessageBoxButtons(int style);
// The button Enter presses: the default's place in the set (past its end, the last button).
int MessageBoxDefaultButton(int style);
