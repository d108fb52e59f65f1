/*
 * Wraps QTreeWidget items in node objects and lets handlers refuse a selection change, a collapse
 * or an Expand call. TTreeNodes maps items to nodes and owns the nodes, while Qt's tree owns the
 * items, so removal must deal with both. Selection is approved before Qt moves it where possible,
 * and otherwise checked and undone in currentChanged, which also refreshes icons and calls Change.
 * The flags approved_, reverting_, reexpanding_ and clearing_ keep the view's own moves from
 * asking the handlers again.
 */
#include "platform/ui/TreeView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

// ---- TTreeNode

QString TTreeNode::Text() const { return item_ ? item_->text(0) : QString(); }
void TTreeNode::SetText(const QString& t) {
  if (item_) item_->setText(0, t);
}

void TTreeNode::SetImageIndex(int i) {
  imageIndex_ = i;
  // A node not yet inserted has no view; the index is kept, and Insert sets the icon later.
  if (TTreeView* v = TreeView()) v->UpdateIcon(this);
}

void TTreeNode::SetSelectedIndex(int i) {
  selectedIndex_ = i;
  if (TTreeView* v = TreeView()) v->UpdateIcon(this);
}

TTreeNode* TTreeNode::Parent() const {
  return item_ && item_->parent() && owner_ ? owner_->NodeOf(item_->parent()) : nullptr;
}

int TTreeNode::Count() const { return item_ ? item_->childCount() : 0; }

TTreeNode* TTreeNode::Item(int i) const {
  return item_ && i >= 0 && i < item_->childCount() && owner_ ? owner_->NodeOf(item_->child(i)) : nullptr;
}

int TTreeNode::Index() const {
  if (!item_) return -1;
  if (item_->parent()) return item_->parent()->indexOfChild(item_);
  // The result is -1 for an item that is in no tree.
  return item_->treeWidget() ? item_->treeWidget()->indexOfTopLevelItem(item_) : -1;
}

TTreeNode* TTreeNode::GetNextSibling() const {
  if (!item_ || !owner_) return nullptr;
  int i = Index() + 1;
  // Past the last sibling Qt returns null, so the upper end needs no check of its own.
  QTreeWidgetItem* n = item_->parent() ? item_->parent()->child(i) : item_->treeWidget()->topLevelItem(i);
  return n ? owner_->NodeOf(n) : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
  if (!item_ || !owner_) return nullptr;
  int i = Index() - 1;
  if (i < 0) return nullptr;
  QTreeWidgetItem* n = item_->parent() ? item_->parent()->child(i) : item_->treeWidget()->topLevelItem(i);
  return n ? owner_->NodeOf(n) : nullptr;
}

int TTreeNode::Level() const {
  int l = 0;
  // Counts ancestors: 0 for a top-level node, 2 for a grandchild.
  for (QTreeWidgetItem* p = item_ ? item_->parent() : nullptr; p; p = p->parent()) ++l;
  return l;
}

bool TTreeNode::Expanded() const { return item_ && item_->isExpanded(); }

void TTreeNode::Expand(bool recurse) {
  if (!item_) return;
  TTreeView* v = TreeView();
  // A refusal also ends the recursion, so nothing below this node is expanded.
  if (v && !v->CanExpand(this)) return;
  item_->setExpanded(true);
  if (recurse)
    for (int i = 0; i < Count(); ++i)
      if (TTreeNode* c = Item(i)) c->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
  if (!item_) return;
  // Children are collapsed first, each with its own veto; a child that refuses stays expanded
  // without stopping this node.
  if (recurse)
    for (int i = 0; i < Count(); ++i)
      if (TTreeNode* c = Item(i)) c->Collapse(true);
  TTreeView* v = TreeView();
  if (!v) {
    item_->setExpanded(false);
    return;
  }
  if (!v->CanCollapse(this)) return;
  v->reexpanding_ = true;  // the veto was asked already
  item_->setExpanded(false);
  v->reexpanding_ = false;
}

bool TTreeNode::Selected() const { return TreeView() && TreeView()->Selected() == this; }

void TTreeNode::Delete() {
  if (owner_) owner_->Delete(this);
}

TTreeView* TTreeNode::TreeView() const { return owner_ ? owner_->Owner() : nullptr; }

// ---- TTreeNodes

TTreeNodes::~TTreeNodes() {
  // Frees the nodes only; the items belong to the tree widget.
  for (TTreeNode* n : nodes_) delete n;
}

QList<TTreeNode*> TTreeNodes::AllNodes() const {
  QList<TTreeNode*> out;
  // Lists a node before its children, in tree order.
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* it) {
    if (TTreeNode* n = NodeOf(it)) out.append(n);
    for (int i = 0; i < it->childCount(); ++i) walk(it->child(i));
  };
  for (int i = 0; i < view_->topLevelItemCount(); ++i) walk(view_->topLevelItem(i));
  return out;
}

int TTreeNodes::Count() const { return int(nodes_.size()); }

// The index runs through all levels: with A, its child B, then top-level C, C is 2. The whole list
// is rebuilt on each call.
TTreeNode* TTreeNodes::Item(int i) const { return AllNodes().value(i, nullptr); }

TTreeNode* TTreeNodes::GetFirstNode() const {
  return view_->topLevelItemCount() ? NodeOf(view_->topLevelItem(0)) : nullptr;
}

TTreeNode* TTreeNodes::Insert(TTreeNode* parent, int index, const QString& text) {
  // A factory can supply a derived node; it must come from new, since the nodes are deleted here.
  TTreeNode* node = view_->NodeFactory ? view_->NodeFactory() : new TTreeNode;
  auto* item = new QTreeWidgetItem(QStringList{text});
  node->owner_ = this;
  node->item_ = item;
  // Registered before the item joins the tree, so whatever Qt calls during insertion can already
  // find the node.
  nodes_.insert(item, node);
  if (parent && parent->item_) {
    // A negative index appends.
    if (index < 0) parent->item_->addChild(item);
    else parent->item_->insertChild(index, item);
  } else {
    if (index < 0) view_->addTopLevelItem(item);
    else view_->insertTopLevelItem(index, item);
  }
  view_->UpdateIcon(node);
  return node;
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const QString& text) { return Insert(parent, -1, text); }
TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const QString& text) { return Insert(parent, 0, text); }
TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const QString& text) {
  // The sibling only tells the level: the new node goes to the end of that level, not next to the
  // sibling. A null sibling means top level.
  return Insert(sibling ? sibling->Parent() : nullptr, -1, text);
}

void TTreeNodes::Forget(QTreeWidgetItem* item) {
  // Deleting an item takes its child items with it, so their nodes must be dropped as well.
  for (int i = 0; i < item->childCount(); ++i) Forget(item->child(i));
  if (TTreeNode* n = nodes_.take(item)) {
    // currentChanged would otherwise refresh the icon of a deleted node.
    if (view_->lastSelected_ == n) view_->lastSelected_ = nullptr;
    delete n;
  }
}

void TTreeNodes::Delete(TTreeNode* node) {
  if (!node || !node->item_) return;
  QTreeWidgetItem* item = node->item_;
  // Deleting the current item makes Qt move to another one; the flag keeps that move from reaching
  // OnChanging and OnChange.
  view_->clearing_ = true;
  Forget(item);
  delete item;
  view_->clearing_ = false;
}

void TTreeNodes::Clear() {
  view_->clearing_ = true;
  for (TTreeNode* n : nodes_) delete n;
  // Emptied before view_->clear(), so lookups during it cannot return a deleted node.
  nodes_.clear();
  view_->lastSelected_ = nullptr;
  view_->clear();
  view_->clearing_ = false;
}

void TTreeNodes::BeginUpdate() {
  // Calls nest: the first one stops repainting and the matching last EndUpdate resumes it.
  if (updates_++ == 0) view_->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate() {
  // A surplus call is ignored, so the count cannot go negative.
  if (updates_ > 0 && --updates_ == 0) view_->setUpdatesEnabled(true);
}

// ---- TTreeView

TTreeView::TTreeView(QWidget* parent) : QTreeWidget(parent), TWinControl(this), nodes_(new TTreeNodes(this)) {
  setHeaderHidden(true);
  setColumnCount(1);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  resize(121, 97);
  SetColor(clWindow);
  // Qt reports a collapse after the fact, so a refusal is carried out by expanding the item again.
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    if (reexpanding_ || clearing_) return;
    TTreeNode* n = nodes_->NodeOf(item);
    if (n && !CanCollapse(n)) {
      reexpanding_ = true;
      item->setExpanded(true);
      reexpanding_ = false;
    }
  });
}

TTreeView::~TTreeView() {
  // Members and the base class are torn down after this body, and no handler may run by then.
  clearing_ = true;
  blockSignals(true);
}

TTreeNode* TTreeView::NodeAt(const QModelIndex& i) const {
  return i.isValid() ? nodes_->NodeOf(itemFromIndex(i)) : nullptr;
}

TTreeNode* TTreeView::Selected() const { return currentItem() ? nodes_->NodeOf(currentItem()) : nullptr; }

TTreeNode* TTreeView::GetNodeAt(int x, int y) const { return NodeAt(indexAt(QPoint(x, y))); }

void TTreeView::SetSelected(TTreeNode* node) {
  if (node == Selected()) return;
  // Clearing the selection with a null node is not put to the handler.
  if (node && !CanChange(node)) return;
  // Tells currentChanged that the question was already asked; without it OnChanging would run
  // twice.
  approved_ = true;
  setCurrentItem(node ? node->item_ : nullptr);
  approved_ = false;
}

void TTreeView::SetImages(TImageList* i) {
  images_ = i;
  if (i) setIconSize(QSize(i->Width(), i->Height()));
  for (TTreeNode* n : nodes_->AllNodes()) UpdateIcon(n);
}

void TTreeView::FullCollapse() {
  // Goes through Collapse, so a node whose handler refuses stays expanded.
  for (TTreeNode* n : nodes_->AllNodes()) n->Collapse(false);
}

bool TTreeView::CanChange(TTreeNode* node) {
  // Without a handler the change is allowed.
  bool allow = true;
  if (OnChanging) OnChanging(this, node, allow);
  return allow;
}

void TTreeView::Change(TTreeNode* node) {
  if (OnChange) OnChange(this, node);
}

bool TTreeView::CanCollapse(TTreeNode* node) {
  bool allow = true;
  if (OnCollapsing) OnCollapsing(this, node, allow);
  return allow;
}

bool TTreeView::CanExpand(TTreeNode* node) {
  bool allow = true;
  if (OnExpanding) OnExpanding(this, node, allow);
  return allow;
}

void TTreeView::UpdateIcon(TTreeNode* node) {
  if (!node || !node->item_) return;
  // With image 3 and selected image 5, the current node shows 5 and any other time 3; a selected
  // index of -1 leaves it at 3. An index outside the list gives an empty icon.
  int idx = (currentItem() == node->item_ && node->selectedIndex_ >= 0) ? node->selectedIndex_ : node->imageIndex_;
  TImageList* il = images_.data();
  node->item_->setIcon(0, il && idx >= 0 && idx < il->Count() ? il->Icon(idx) : QIcon());
}

// The veto is asked before Qt moves the selection, so a refused click or key leaves it alone.
void TTreeView::mousePressEvent(QMouseEvent* e) {
  TTreeNode* n = NodeAt(indexAt(e->position().toPoint()));
  // Empty space and the node already selected raise no question.
  if (n && n != Selected()) {
    if (!CanChange(n)) {
      e->accept();
      return;
    }
    approved_ = true;
    QTreeWidget::mousePressEvent(e);
    approved_ = false;
    return;
  }
  QTreeWidget::mousePressEvent(e);
}

void TTreeView::mouseDoubleClickEvent(QMouseEvent* e) {
  TTreeNode* n = NodeAt(indexAt(e->position().toPoint()));
  // The first press of the pair would have selected this node unless refused, so the double click
  // is dropped as well.
  if (n && n != Selected()) {
    e->accept();
    return;
  }
  QTreeWidget::mouseDoubleClickEvent(e);
}

void TTreeView::keyPressEvent(QKeyEvent* e) {
  CursorAction a;
  bool nav = true;
  switch (e->key()) {
    case Qt::Key_Up: a = MoveUp; break;
    case Qt::Key_Down: a = MoveDown; break;
    case Qt::Key_Home: a = MoveHome; break;
    case Qt::Key_End: a = MoveEnd; break;
    case Qt::Key_PageUp: a = MovePageUp; break;
    case Qt::Key_PageDown: a = MovePageDown; break;
    // Other keys go straight to Qt, and any move they cause is checked in currentChanged; the
    // value of a is then unused.
    default: nav = false; a = MoveDown; break;
  }
  if (nav) {
    // moveCursor tells where the key would lead without going there, so the handler can be asked
    // about that node first.
    TTreeNode* n = NodeAt(moveCursor(a, e->modifiers()));
    if (n && n != Selected()) {
      if (!CanChange(n)) {
        e->accept();
        return;
      }
      approved_ = true;
      QTreeWidget::keyPressEvent(e);
      approved_ = false;
      return;
    }
  }
  QTreeWidget::keyPressEvent(e);
}

// Any other way the current node moves is checked here, and undone when refused.
void TTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeWidget::currentChanged(current, previous);
  if (reverting_ || clearing_) return;
  TTreeNode* n = NodeAt(current);
  if (n && !approved_ && !CanChange(n)) {
    // Moving back calls this method again; the flag makes that inner call return before it asks or
    // reports anything.
    reverting_ = true;
    selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
    reverting_ = false;
    return;
  }
  TTreeNode* old = lastSelected_;
  // Set before Change runs, because a handler may move the selection again and re-enter this
  // method.
  lastSelected_ = n;
  // The current item has already moved on, so the old node gets its normal image back.
  if (old) UpdateIcon(old);
  if (n) {
    UpdateIcon(n);
    Change(n);
  }
}
