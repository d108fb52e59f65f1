#pragma once
// What screen readers are told beyond what Qt's accessibility tells by itself.

#include <QString>

class QWidget;

// The widget's text changed in a way the operator must hear (a status line): it takes the text
// as its accessible name and the change is sent as an accessible event.
void AnnounceText(QWidget* w, const QString& text);
// A container (panel, tool bar) or a button without a caption gets a name for screen readers.
void SetAccessibleName(QWidget* w, const QString& name);
