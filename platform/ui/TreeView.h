/*
 * Puts an owner-typed node layer over QTreeWidget. The view holds one TTreeNodes collection, which
 * maps Qt items to TTreeNode objects through a hash, so Qt's item and model indexes can be
 * translated back to nodes. A node in turn keeps pointers to its collection and its item.
 * Selection, collapse and expansion each have a virtual Can... method and an event whose bool&
 * argument carries the answer.
 */
#pragma once
// A tree view of nodes of the caller's own node class (through a node factory), with a veto before
// a selection change and before a collapse, node images and selected images.

#include <functional>
#include <memory>

#include <QHash>
#include <QPointer>
#include <QTreeWidget>

#include "platform/ui/Control.h"
#include "platform/ui/ImageList.h"

class TTreeNodes;
class TTreeView;

class TTreeNode {
 public:
  TTreeNode() = default;
  // Virtual because NodeFactory may return a derived class that is then handled and deleted as a
  // TTreeNode.
  virtual ~TTreeNode() = default;
  // Nodes are identified by address in the collection's hash, so a copy would claim an item that
  // maps to another object.
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  QString Text() const;
  void SetText(const QString& t);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int i);
  int SelectedIndex() const { return selectedIndex_; }
  void SetSelectedIndex(int i);
  void* Data() const { return data_; }
  void SetData(void* d) { data_ = d; }

  TTreeNode* Parent() const;
  int Count() const;
  TTreeNode* Item(int i) const;
  TTreeNode* GetFirstChild() const { return Item(0); }
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  int Index() const;
  int Level() const;
  bool HasChildren() const { return Count() > 0; }
  bool Expanded() const;
  void Expand(bool recurse = false);
  // Asks the tree's collapse veto first.
  void Collapse(bool recurse = false);
  bool Selected() const;
  void Delete();
  TTreeView* TreeView() const;
  TTreeNodes* Owner() const { return owner_; }
  // The Qt item behind this node; the overload taking an index returns a child node instead.
  QTreeWidgetItem* Item() const { return item_; }

 private:
  // owner_ and item_ have no public setter; only these two friends can tie a node to its place in
  // the tree.
  friend class TTreeNodes;
  friend class TTreeView;
  TTreeNodes* owner_ = nullptr;
  QTreeWidgetItem* item_ = nullptr;
  int imageIndex_ = -1, selectedIndex_ = -1;
  // Borrowed: the defaulted destructor does not free it, so the caller manages its lifetime.
  void* data_ = nullptr;
};

class TTreeNodes {
 public:
  explicit TTreeNodes(TTreeView* view) : view_(view) {}
  ~TTreeNodes();
  int Count() const;
  // The node at position i in tree order (parents before their children).
  TTreeNode* Item(int i) const;
  TTreeNode* GetFirstNode() const;
  QList<TTreeNode*> AllNodes() const;
  // New nodes come from the view's NodeFactory (a plain TTreeNode without one).
  TTreeNode* AddChild(TTreeNode* parent, const QString& text);
  TTreeNode* AddChildFirst(TTreeNode* parent, const QString& text);
  TTreeNode* Add(TTreeNode* sibling, const QString& text);
  void Delete(TTreeNode* node);
  void Clear();
  void BeginUpdate();
  void EndUpdate();
  TTreeView* Owner() const { return view_; }
  // Compares the address without dereferencing it, so an unregistered item gives null.
  TTreeNode* NodeOf(const QTreeWidgetItem* item) const { return nodes_.value(item, nullptr); }

 private:
  TTreeNode* Insert(TTreeNode* parent, int index, const QString& text);
  void Forget(QTreeWidgetItem* item);
  TTreeView* view_;
  // Keyed by item address. An entry must go when its item does, or a new item allocated at the
  // same address would find the old node.
  QHash<const QTreeWidgetItem*, TTreeNode*> nodes_;
  int updates_ = 0;
};

// QTreeWidget has to stay the first base: Qt's moc expects the QObject side first in multiple
// inheritance.
class TTreeView : public QTreeWidget, public TWinControl {
  Q_OBJECT
  QV_WINCONTROL_PROPERTIES
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(int Indent READ Indent WRITE SetIndent)
 public:
  explicit TTreeView(QWidget* parent = nullptr);
  ~TTreeView() override;

  TTreeNodes* Items() const { return nodes_.get(); }
  TTreeNode* Selected() const;
  // Asks OnChanging first; a veto keeps the present selection.
  void SetSelected(TTreeNode* node);
  TImageList* Images() const { return images_.data(); }
  void SetImages(TImageList* i);
  int Indent() const { return indentation(); }
  void SetIndent(int i) { setIndentation(i); }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool r) { readOnly_ = r; }
  bool ShowRoot() const { return rootIsDecorated(); }
  void SetShowRoot(bool s) { setRootIsDecorated(s); }
  bool ShowLines() const { return showLines_; }
  void SetShowLines(bool s) { showLines_ = s; }
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool h) { hideSelection_ = h; }
  void FullExpand() { expandAll(); }
  void FullCollapse();
  TTreeNode* GetNodeAt(int x, int y) const;

  std::function<TTreeNode*()> NodeFactory;

  TEvent<QObject*, TTreeNode*, bool&> OnChanging;
  TEvent<QObject*, TTreeNode*> OnChange;
  TEvent<QObject*, TTreeNode*, bool&> OnCollapsing;
  TEvent<QObject*, TTreeNode*, bool&> OnExpanding;

  virtual bool CanChange(TTreeNode* node);
  virtual void Change(TTreeNode* node);
  virtual bool CanCollapse(TTreeNode* node);
  virtual bool CanExpand(TTreeNode* node);
  void UpdateIcon(TTreeNode* node);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  TTreeNode* NodeAt(const QModelIndex& i) const;
  // Destroyed before the QTreeWidget base, so nothing that runs during the base's destruction may
  // reach through it.
  std::unique_ptr<TTreeNodes> nodes_;
  // Becomes null by itself when the image list is destroyed elsewhere, so Images() cannot return a
  // dangling pointer.
  QPointer<TImageList> images_;
  // A raw pointer, unlike images_: code that deletes a node must make sure it is not still held
  // here.
  TTreeNode* lastSelected_ = nullptr;
  bool approved_ = false, reverting_ = false, clearing_ = false, reexpanding_ = false;
  bool readOnly_ = false, showLines_ = true, hideSelection_ = true;
};
