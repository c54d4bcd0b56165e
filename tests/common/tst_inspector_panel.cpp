// The collapsible option panel: header clicks, folded and restored heights, neighbours,
// disabled panels and the fold indicator.
#include <QLabel>
#include <QProxyStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "common/inspector_panel.h"

namespace {

// Records the state of every branch indicator the panel asks the style to draw.
class IndicatorRecorder : public QProxyStyle {
 public:
  // Filled in paint order by drawPrimitive. indicatorFollowsState clears it after settling, so
  // only the paints of one grab remain.
  QList<QStyle::State> states;
  // QStyle declares drawPrimitive const, so recording into the lists needs const_cast. Every
  // element, recorded or not, is still passed on to the base style, so the grabbed image looks as
  // it would without the recorder.
  void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
    if (element == PE_IndicatorBranch) {
      const_cast<IndicatorRecorder *>(this)->states.append(option->state);
      const_cast<IndicatorRecorder *>(this)->rects.append(option->rect);
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
  // Kept parallel to states: the n-th rect is the option rect of the n-th recorded state.
  QList<QRect> rects;
};

// Fixed height of the content label. Together with the panel's 16-pixel top margin it gives the
// least expanded height the tests expect, 120 + 16 = 136 pixels.
constexpr int kContentHeight = 120;

// A parent with a layout holding the panel (with one content widget of fixed height) and a
// neighbour below it, the way the main window stacks its panels.
struct Stack {
  // Owns the panel and the neighbour through Qt parenting, so destroying the Stack deletes both.
  QWidget parent;
  QInspectorPanel *panel = nullptr;
  QLabel *content = nullptr;
  QLabel *neighbour = nullptr;

  // Zero margins and spacing make the neighbour's top equal the panel's bottom, which
  // collapseAndExpand relies on. The trailing stretch takes the spare height of the 400-pixel
  // window, so the panel keeps its natural height instead of being stretched.
  Stack() {
    auto *outer = new QVBoxLayout(&parent);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    panel = new QInspectorPanel(&parent);
    auto *inner = new QVBoxLayout(panel);
    content = new QLabel(QStringLiteral("options"), panel);
    content->setFixedHeight(kContentHeight);
    inner->addWidget(content);
    outer->addWidget(panel);
    neighbour = new QLabel(QStringLiteral("next"), &parent);
    neighbour->setFixedHeight(30);
    outer->addWidget(neighbour);
    outer->addStretch();
    parent.resize(240, 400);
    parent.show();
    settle();
  }
  // Processes pending events, forces the layout to apply its geometries, then processes the events
  // that this raises. Heights read after settle are therefore the laid-out ones.
  void settle() {
    QCoreApplication::processEvents();
    parent.layout()->activate();
    QCoreApplication::processEvents();
  }
};

}  // namespace

class TestInspectorPanel : public QObject {
  Q_OBJECT

 private slots:
  // A bare panel without parent or layout: expanded, default title, a 16-pixel top margin reserved
  // for the header, and no height saved to restore.
  void construction() {
    QInspectorPanel panel;
    QVERIFY(panel.isExpanded());
    QCOMPARE(panel.title(), QStringLiteral("InspectorPanel"));
    QCOMPARE(panel.contentsMargins(), QMargins(0, 16, 0, 0));
    QCOMPARE(panel.heightToRestore(), 0);
    // The class name comes from the most derived class with a meta object, so this checks that the
    // panel declares its own.
    QCOMPARE(QString::fromLatin1(panel.metaObject()->className()),
             QStringLiteral("QInspectorPanel"));
    // No signals or slots of its own.
    QCOMPARE(panel.metaObject()->methodCount(), panel.metaObject()->methodOffset());
  }

  // The 16-pixel top margin must push the content below the header, so the panel is at least
  // content plus header tall.
  void contentsStartBelowTheHeader() {
    Stack stack;
    QCOMPARE(stack.content->geometry().top() >= 16, true);
    QCOMPARE(stack.panel->height() >= kContentHeight + 16, true);
  }

  // Rows 0 to 15 are the header, and a press there toggles with any button. Row 16 and below
  // belong to the contents and leave the panel as it was.
  void click_data() {
    QTest::addColumn<int>("y");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("toggles");
    QTest::newRow("top line, left") << 0 << Qt::LeftButton << true;
    QTest::newRow("middle of header") << 8 << Qt::LeftButton << true;
    QTest::newRow("y 15, left") << 15 << Qt::LeftButton << true;
    QTest::newRow("y 15, right") << 15 << Qt::RightButton << true;
    QTest::newRow("y 15, middle") << 15 << Qt::MiddleButton << true;
    QTest::newRow("y 16, left") << 16 << Qt::LeftButton << false;
    QTest::newRow("y 16, right") << 16 << Qt::RightButton << false;
    QTest::newRow("contents") << 60 << Qt::LeftButton << false;
  }
  // Press and release are sent separately with the same button because some rows use the right or
  // middle button. A toggled panel ends at the folded height 17; an untouched one keeps its
  // height.
  void click() {
    QFETCH(int, y);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, toggles);
    Stack stack;
    const int before = stack.panel->height();
    QTest::mousePress(stack.panel, button, Qt::NoModifier, QPoint(40, y));
    QTest::mouseRelease(stack.panel, button, Qt::NoModifier, QPoint(40, y));
    stack.settle();
    QCOMPARE(stack.panel->isExpanded(), !toggles);
    QCOMPARE(stack.panel->height(), toggles ? 17 : before);
  }

  void clickTwiceRestores() {
    Stack stack;
    const int before = stack.panel->height();
    // Row 15 is the last header row, so this click folds.
    QTest::mouseClick(stack.panel, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
    stack.settle();
    QVERIFY(!stack.panel->isExpanded());
    // Folded, the header is all there is: y 16 is outside the panel's header.
    QTest::mouseClick(stack.panel, Qt::LeftButton, Qt::NoModifier, QPoint(40, 3));
    stack.settle();
    QVERIFY(stack.panel->isExpanded());
    QCOMPARE(stack.panel->height(), before);
  }

  // Folding pins minimum and maximum height to 17 and disables the panel's own layout, so the
  // content cannot push the height back. Expanding pins both to the saved height and re-enables
  // the layout. With zero spacing the neighbour moves by exactly what was given away; for example,
  // a panel of 140 moves it up 123.
  void collapseAndExpand() {
    Stack stack;
    const int before = stack.panel->height();
    const int neighbourTop = stack.neighbour->geometry().top();

    stack.panel->setExpanded(false);
    stack.settle();
    QVERIFY(!stack.panel->isExpanded());
    QCOMPARE(stack.panel->height(), 17);
    QCOMPARE(stack.panel->minimumHeight(), 17);
    QCOMPARE(stack.panel->maximumHeight(), 17);
    QCOMPARE(stack.panel->heightToRestore(), before);
    QVERIFY(!stack.panel->layout()->isEnabled());
    // The neighbour moves up by what the panel gave away.
    QCOMPARE(stack.neighbour->geometry().top(), neighbourTop - (before - 17));

    stack.panel->setExpanded(true);
    stack.settle();
    QVERIFY(stack.panel->isExpanded());
    QCOMPARE(stack.panel->height(), before);
    QCOMPARE(stack.panel->minimumHeight(), before);
    QCOMPARE(stack.panel->maximumHeight(), before);
    QVERIFY(stack.panel->layout()->isEnabled());
    QCOMPARE(stack.neighbour->geometry().top(), neighbourTop);
  }

  // Setting the current state again must change nothing. heightToRestore stays 0 while expanded
  // and stays the full height while folded.
  void sameStateChangesNothing_data() {
    QTest::addColumn<bool>("startExpanded");
    QTest::newRow("expanded, expand again") << true;
    QTest::newRow("collapsed, collapse again") << false;
  }
  void sameStateChangesNothing() {
    QFETCH(bool, startExpanded);
    Stack stack;
    const int fullHeight = stack.panel->height();
    if (!startExpanded) {
      stack.panel->setExpanded(false);
      stack.settle();
    }
    const int heightBefore = stack.panel->height();
    const int restoreBefore = stack.panel->heightToRestore();
    stack.panel->setExpanded(startExpanded);
    stack.settle();
    QCOMPARE(stack.panel->isExpanded(), startExpanded);
    QCOMPARE(stack.panel->height(), heightBefore);
    QCOMPARE(stack.panel->heightToRestore(), restoreBefore);
    QCOMPARE(restoreBefore, startExpanded ? 0 : fullHeight);
  }

  // The height restored is the one saved when folding, not a new size hint. Content shrunk to 50
  // while folded still comes back at the grown height.
  void keepsTheHeightItHadWhenFolded() {
    Stack stack;
    stack.content->setFixedHeight(200);
    stack.settle();
    const int grown = stack.panel->height();
    // 200 rows of content plus the 16 header rows.
    QVERIFY(grown >= 216);
    stack.panel->setExpanded(false);
    stack.settle();
    stack.content->setFixedHeight(50);
    stack.panel->setExpanded(true);
    stack.settle();
    QCOMPARE(stack.panel->height(), grown);
  }

  // While disabled, a header click leaves the panel expanded. The same click after re-enabling
  // folds it, which shows the click position itself was valid.
  void disabledPanelIgnoresClicks() {
    Stack stack;
    stack.panel->setEnabled(false);
    QTest::mouseClick(stack.panel, Qt::LeftButton, Qt::NoModifier, QPoint(40, 5));
    stack.settle();
    QVERIFY(stack.panel->isExpanded());
    stack.panel->setEnabled(true);
    QTest::mouseClick(stack.panel, Qt::LeftButton, Qt::NoModifier, QPoint(40, 5));
    stack.settle();
    QVERIFY(!stack.panel->isExpanded());
  }

  void indicatorFollowsState_data() {
    QTest::addColumn<bool>("expanded");
    QTest::newRow("expanded") << true;
    QTest::newRow("collapsed") << false;
  }
  void indicatorFollowsState() {
    QFETCH(bool, expanded);
    Stack stack;
    // A QProxyStyle made without a base style wraps the application style, so all drawing except
    // the recording stays standard.
    auto *recorder = new IndicatorRecorder;  // owned by the panel once set
    stack.panel->setStyle(recorder);
    stack.panel->setExpanded(expanded);
    stack.settle();
    // Discards what the show and the state change painted, so the single grab below is the only
    // paint counted: exactly one branch indicator per paint.
    recorder->states.clear();
    recorder->rects.clear();
    stack.panel->grab();
    QCOMPARE(recorder->states.size(), 1);
    QVERIFY(recorder->states.first().testFlag(QStyle::State_Children));
    QCOMPARE(recorder->states.first().testFlag(QStyle::State_Open), expanded);
    // The indicator's square is inset 2 pixels into the 16-pixel header, from (2,2) to (15,15).
    QCOMPARE(recorder->rects.first(), QRect(QPoint(2, 2), QPoint(15, 15)));
    // The style is unset before the delete so the panel holds no pointer to the freed recorder.
    stack.panel->setStyle(nullptr);
    delete recorder;
  }

  void headerDrawing() {
    Stack stack;
    stack.panel->setTitle(QStringLiteral("Standard Options"));
    QCOMPARE(stack.panel->title(), QStringLiteral("Standard Options"));
    const QImage image = stack.panel->grab().toImage();
    const int w = stack.panel->width();
    // Grey outline on the top and left edges, the white highlight lines inside it.
    QCOMPARE(QColor(image.pixel(0, 0)), QColor(Qt::gray));
    QCOMPARE(QColor(image.pixel(w / 2, 0)), QColor(Qt::gray));
    QCOMPARE(QColor(image.pixel(0, 15)), QColor(Qt::gray));
    QCOMPARE(QColor(image.pixel(1, 1)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(w / 2, 1)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(1, 10)), QColor(Qt::white));
    // The title area holds dark pixels when enabled and none that dark when disabled.
    auto darkest = [&](const QImage &shot) {
      int minimum = 255;
      for (int y = 2; y <= 15; ++y) {
        for (int x = 30; x < w - 2; ++x) minimum = std::min(minimum, qGray(shot.pixel(x, y)));
      }
      return minimum;
    };
    QVERIFY(darkest(image) < 60);
    stack.panel->setEnabled(false);
    // A disabled panel draws its title lighter, so the darkest pixel in the title area rises above
    // 90.
    QVERIFY(darkest(stack.panel->grab().toImage()) > 90);
  }
};

QTEST_MAIN(TestInspectorPanel)
#include "tst_inspector_panel.moc"
