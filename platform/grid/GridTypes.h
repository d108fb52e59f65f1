#pragma once
// Small value types shared by the grid's classes: sets of prefixed enum values, draw states,
// grid coordinates and the input states the grid reports to its events.

#include <cstdint>
#include <initializer_list>

// A set of enum values (values below 32), in the manner of the platform's option sets:
// grid->SetOptions({dgTitles, dgIndicator}); opts.Contains(dgIndicator); opts - dgIndicator.
template <class E>
class TGridSet {
 public:
  constexpr TGridSet() = default;
  constexpr TGridSet(std::initializer_list<E> items) {
    for (E e : items) bits_ |= Bit(e);
  }
  static constexpr TGridSet FromBits(uint32_t bits) {
    TGridSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr uint32_t Bits() const { return bits_; }
  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TGridSet& Include(E e) {
    bits_ |= Bit(e);
    return *this;
  }
  constexpr TGridSet& Exclude(E e) {
    bits_ &= ~Bit(e);
    return *this;
  }
  constexpr TGridSet& operator+=(E e) { return Include(e); }
  constexpr TGridSet& operator-=(E e) { return Exclude(e); }
  constexpr TGridSet operator+(E e) const { return FromBits(bits_ | Bit(e)); }
  constexpr TGridSet operator-(E e) const { return FromBits(bits_ & ~Bit(e)); }
  constexpr TGridSet operator+(TGridSet o) const { return FromBits(bits_ | o.bits_); }
  constexpr TGridSet operator-(TGridSet o) const { return FromBits(bits_ & ~o.bits_); }
  constexpr TGridSet operator*(TGridSet o) const { return FromBits(bits_ & o.bits_); }
  constexpr bool operator==(const TGridSet&) const = default;

 private:
  static constexpr uint32_t Bit(E e) { return uint32_t(1) << static_cast<unsigned>(e); }
  uint32_t bits_ = 0;
};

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
