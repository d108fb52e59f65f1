#pragma once
// A searchable combo over the users of the data store, for qvgallery: a person types a code or a
// part of a name and picks a user.

class QWidget;
class TqvComboBoxValueEn;

// Opens the default store (created with the demo data on first use) when no connection is open,
// reads the dictionary "用户列表" and hands it to the combo in local mode. Without users the combo
// is empty and says why in its hint.
TqvComboBoxValueEn* MakeGalleryUserCombo(QWidget* parent);
