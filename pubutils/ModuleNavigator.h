#pragma once
// The interface the host asks the module's window for: the navigation panel to dock and the
// building of the navigation tree.

#include <QtPlugin>

class QWidget;

class IModuleNavigator {
 public:
  virtual ~IModuleNavigator() = default;
  // The panel with the header and the tree; the host may dock it wherever it likes.
  virtual QWidget* GetNavigatorPanel() = 0;
  // Fills the tree and selects its first module node, which creates and loads that node's list.
  virtual void BuildNavigatorTree() = 0;
};

#define IModuleNavigator_iid "{49ABFB68-728E-467A-95FF-FA0C042DD4B4}"
Q_DECLARE_INTERFACE(IModuleNavigator, IModuleNavigator_iid)
