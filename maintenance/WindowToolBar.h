#pragma once
// The tool bar the module's windows share: flat, captions under 54-pixel-high buttons, an edge
// below, the images given.

#include <QKeySequence>
#include <QString>

#include "platform/ui/Event.h"

class QWidget;
class TImageList;
class TToolBar;
class TToolButton;

TToolBar* MakeWindowToolBar(QWidget* parent, TImageList* images, int buttonWidth);
// The Alt+letter of a tool bar caption, the same in every window (README, "Keys of the tool bars");
// none for a caption not in the table.
QKeySequence WindowAltKey(const QString& caption);
// A button at the bar's end with its caption, image and Alt+letter, and the click handler when one
// is given.
TToolButton* AddToolButton(TToolBar* bar, const QString& name, const QString& caption, int image,
                           TNotifyEvent onClick = {});
