#pragma once
// Small value types shared by the grid's classes: sets of prefixed enum values, draw states,
// grid coordinates and the input states the grid reports to its events.

#include <cstdint>

#include "platform/data/Set.h"

// The grid's option and state sets are the platform's one set type.
template <class E>
using TGridSet = TSet<E>;

enum TDBGridOption : uint8_t {
  dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines,
  dgTabs, dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect,
};
using TDBGridOptions = TGridSet<TDBGridOption>;

enum TDBGridEhOption : uint8_t {
  dghFixed3D, dghFrozen3D, dghFooter3D, dghData3D, dghHighlightFocus, dghClearSelection,
  dghRowHighlight, dghAutoSortMarking, dghMultiSortMarking,
};
using TDBGridEhOptions = TGridSet<TDBGridEhOption>;

// How a cell is being drawn: gdSelected (in the highlighted selection: the current row with
// dghRowHighlight, else the current cell), gdFocused (the current cell of the focused grid),
// gdFixed (a title or indicator cell), gdCurrent (any cell of the current row).
enum TGridDrawStateItem : uint8_t { gdSelected, gdFocused, gdFixed, gdCurrent };
using TGridDrawState = TGridSet<TGridDrawStateItem>;

// A cell of the grid: X the column, Y the row; row 0 is the title row while titles show and
// column 0 the indicator while it shows; -1 outside the cells.
struct TGridCoord {
  int X = -1;
  int Y = -1;
  bool operator==(const TGridCoord&) const = default;
};

enum TSortMarkerEh : uint8_t { smNoneEh, smDownEh, smUpEh };

enum TColumnEhType : uint8_t {
  ctCommon, ctPickList, ctLookup, ctKeyPickList, ctCheckboxes, ctKeyImageList,
};

enum TCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };
