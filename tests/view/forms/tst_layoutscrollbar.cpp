/*
 * Compares the size hint of a LayoutScrollBar with that of a plain QScrollBar given the same style
 * at each step, so a size the bar has kept shows up as a difference once the design or the style
 * changes.
 */
#include "krstest.h"

#include "engine/dynamiczwstyle.h"
#include "engine/zwrenderer.h"
#include "model/designmodel.h"
#include "view/forms/layoutscrollbar.h"

#include <QScrollBar>
#include <QStyleFactory>

#include <memory>

namespace {

constexpr double MmPerPixel = 0.25;
// A key into the design model, not a length: the test stores 3.0 and then 6.0 under it.
constexpr int DesignExtentMm = 312;

} // namespace

class TstLayoutScrollBar : public QObject
{
    Q_OBJECT

private slots:
    void keptSizeFollowsStyleAndDesign_data();
    void keptSizeFollowsStyleAndDesign();
};

void TstLayoutScrollBar::keptSizeFollowsStyleAndDesign_data()
{
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::newRow("horizontal") << Qt::Horizontal;
    QTest::newRow("vertical") << Qt::Vertical;
}

// The bar answers as a plain bar of the same style would, asked once or many times, after the
// design changes the style's bar extent and after the bar gets another style.
void TstLayoutScrollBar::keptSizeFollowsStyleAndDesign()
{
    QFETCH(Qt::Orientation, orientation);
    ZWRenderer renderer(MmPerPixel, MmPerPixel);
    DesignModel design;
    design.setValue<double>(DesignExtentMm, 3.0);
    DynamicZWStyle style;
    style.setRenderer(&renderer);
    style.setDesignModel(&design);
    LayoutScrollBar bar(orientation);
    QScrollBar plain(orientation);
    bar.setStyle(&style);
    plain.setStyle(&style);
    const QSize narrow = plain.sizeHint();
    QCOMPARE(bar.sizeHint(), narrow);
    QCOMPARE(bar.sizeHint(), narrow);

    // Only the model changes here; setStyle() is not called again, so the bar has to notice
    // without it.
    design.setValue<double>(DesignExtentMm, 6.0);
    const QSize wide = plain.sizeHint();
    // Without a real difference the next comparison would pass even with an outdated size.
    QVERIFY(wide != narrow);
    QCOMPARE(bar.sizeHint(), wide);

    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QVERIFY(fusion);
    bar.setStyle(fusion.get());
    plain.setStyle(fusion.get());
    QCOMPARE(bar.sizeHint(), plain.sizeHint());
    // Back to the first style, which must give the wide size and not the earlier narrow one. It
    // also releases both bars from fusion, which is destroyed before them.
    bar.setStyle(&style);
    plain.setStyle(&style);
    QCOMPARE(bar.sizeHint(), wide);
}

KRS_TEST_MAIN(TstLayoutScrollBar)
#include "tst_layoutscrollbar.moc"
