#pragma once
// A 2-pixel frame in the palette's highlight colour round a control while it (or, for a compound
// control such as a combo, a part of it) holds the keyboard focus: some styles draw no cue at all
// (Fusion's tool buttons) or one too faint to find across the window.

class QWidget;

void DrawFocusFrame(QWidget* w);
