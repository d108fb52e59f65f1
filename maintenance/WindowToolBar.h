#pragma once
// The tool bar the module's windows share: flat, captions under 54-pixel-high buttons, an edge
// below, the images given.

#include <QString>

#include "platform/ui/Event.h"

class QWidget;
class TImageList;
class TToolBar;
class TToolButton;

TToolBar* MakeWindowToolBar(QWidget* parent, TImageList* images, int buttonWidth);
// A button at the bar's end with its caption and image, and the click handler when one is given.
TToolButton* AddToolButton(TToolBar* bar, const QString& name, const QString& caption, int image,
                           TNotifyEvent onClick = {});
