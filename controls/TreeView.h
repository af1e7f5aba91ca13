// The program's own tree control: a tree of nodes shown as mark-up in a link text box, with a
// scroll bar of ours for each direction. Nodes are selected, activated, expanded and collapsed
// through link clicks; several views can share one scroll state through outside variables.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controls/HyperBox.h"
#include "controls/ScrollBarEx.h"

class TTreeNode {
 public:
  TTreeNode(TTreeNode* parent, WideString caption, int32_t id)
      : Parent(parent), Caption(std::move(caption)), Id(id) {}
  TTreeNode* Parent;
  WideString Caption;
  bool Collapsed = false;
  int32_t Id;  // unique in the tree, 0 or more
  std::vector<std::unique_ptr<TTreeNode>> Children;

  TTreeNode* Add(WideString caption, int32_t id);
  TTreeNode* FindById(int32_t id);
  // Clears the collapsed flag of every ancestor.
  void ExpandParents();
};

class TTreeView : public TControl {
 public:
  explicit TTreeView(TComponent* owner);
  ~TTreeView() override;
  const char* ClassName() const override { return "TTreeView"; }

  TTreeNode& Root() { return *root_; }
  int32_t SelectedId() const { return selected_; }
  void SetSelectedId(int32_t id) { selected_ = id; }
  // Outside variables for the horizontal offset and the top line (nullptr: the view's own).
  void SetHOffsetVariable(int32_t* v) { hOffsetVar_ = v; }
  void SetTopLineVariable(int32_t* v) { topLineVar_ = v; }
  int32_t MaxHeight = 300;
  TNotifyEvent OnChange, OnActivate, OnExpand;

  // Makes the mark-up from the nodes, lays it out and sizes the view and its bars.
  void Rebuild();
  void ScrollIntoView(int32_t id);
  // The row of a node among those shown (inside expanded parents), or -1.
  int32_t VisibleIndexOf(int32_t id);
  int32_t TopLine() const { return *TopVar(); }
  int32_t VisibleLineCount() const { return visibleLines_; }
  THyperBox& Box() { return *box_; }
  TScrollBarEx& HorzBar() { return *hbar_; }
  TScrollBarEx& VertBar() { return *vbar_; }
  void Paint(TCanvas& c) override;

 protected:
  void Resized() override;

 private:
  int32_t* TopVar() const { return topLineVar_ ? topLineVar_ : &ownTopLine_; }
  int32_t* HOffsetVar() const { return hOffsetVar_ ? hOffsetVar_ : &ownHOffset_; }
  void LinkClicked(int32_t id, bool dbl);

  TScrollBarEx* hbar_;
  TScrollBarEx* vbar_;
  std::unique_ptr<TTreeNode> root_;
  int32_t selected_ = -1;
  THyperBox* box_;
  int32_t* hOffsetVar_ = nullptr;
  int32_t* topLineVar_ = nullptr;
  mutable int32_t ownTopLine_ = 0, ownHOffset_ = 0;
  int32_t visibleLines_ = 0;
  bool rebuilding_ = false;
};

// The mark-up a tree shows (exposed for tests and owners that paint it themselves).
WideString TreeMarkup(TTreeNode& root, int32_t selectedId);
