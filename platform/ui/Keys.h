#pragma once
// Virtual key codes and shortcut values (key code + scShift/scCtrl/scAlt), as actions and menus store them.

#include <QKeyEvent>
#include <QString>

#include "platform/data/Set.h"

using TShortCut = int;

constexpr int scShift = 0x2000;
constexpr int scCtrl = 0x4000;
constexpr int scAlt = 0x8000;

constexpr int VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
              VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
              VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46,
              VK_F1 = 112, VK_F2 = 113, VK_F3 = 114, VK_F4 = 115, VK_F5 = 116, VK_F12 = 123;

// The keys and mouse buttons held, as key and mouse handlers get them. Bits() is the number the
// state is shown as: ssShift 1, ssAlt 2, ssCtrl 4, ssLeft 8, ssRight 16, ssMiddle 32, ssDouble 64.
enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

int QtKeyToVK(int qtKey);                    // 0 when the key has no code
int VKToQtKey(int vk);
TShiftState ShiftStateOf(Qt::KeyboardModifiers m);
TShortCut ShortCutOf(const QKeyEvent* e);    // 0 for a bare modifier key
QString ShortCutToText(TShortCut sc);        // "Ctrl+F", "Ins", "F2"; empty for 0
TShortCut ShortCut(int vk, TShiftState shift);
