#pragma once
// A titled option panel that folds to its 16-pixel header line and unfolds again when the
// header is clicked. The main window stacks three of them in its left pane.

#include <QString>
#include <QWidget>

class QInspectorPanel : public QWidget {
  Q_OBJECT

 public:
  // Height of the clickable header line; the panel's layout starts below it.
  static constexpr int kHeaderHeight = 16;
  // Fixed height of a folded panel: the header and its bottom outline.
  static constexpr int kCollapsedHeight = 17;

  explicit QInspectorPanel(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

  // Folds (false) or unfolds (true) the panel; the same state again changes nothing.
  void setExpanded(bool e);
  bool isExpanded() const { return expanded; }

  void setTitle(const QString &t);
  const QString &title() const { return panelTitle; }

  // Height the panel returns to when it unfolds; 0 until the first fold.
  int heightToRestore() const { return expandedHeight; }

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  bool expanded = true;
  QString panelTitle = QStringLiteral("InspectorPanel");
  int expandedHeight = 0;
};
