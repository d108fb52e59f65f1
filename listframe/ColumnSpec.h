#pragma once
// A column specification such as "Width=30;Title=序号;Index=0", read into the settings it names.
// No Qt: the list frame applies the settings to its grid, the fuzz target reads texts directly.

#include <string>
#include <vector>

enum class ColumnSpecKey { Width, Title, Alignment, WordWrap, Checkboxes, AutoWidth, Index };
enum class ColumnSpecAlignment { Left, Right, Center };

// One readable item of a column specification; which member holds the value depends on the key.
struct ColumnSetting {
  ColumnSpecKey key;
  int number = 0;    // Width, Index
  bool flag = false; // WordWrap, Checkboxes, AutoWidth
  ColumnSpecAlignment alignment = ColumnSpecAlignment::Left;
  std::string text;  // Title (upper-cased with the rest of the text)

  bool operator==(const ColumnSetting&) const = default;
};

std::vector<ColumnSetting> ParseColumnSpec(const std::string& spec);
