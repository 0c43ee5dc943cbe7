/*
 * Paints single cells through CustomTreeItemDelegate into off-screen images and checks pixels,
 * coloured areas and computed sizes. Tree cells come from a QStandardItemModel, fold-out cells
 * from a MultiColTreeModel that is also handed to the delegate with setListModel. Expected colours
 * and pixel sizes are mostly read from the same context the delegate uses, so the tests follow the
 * loaded design instead of fixed values. Where two design colours may coincide, a check is relaxed
 * or left out, because the pixels could then prove nothing.
 */
#include "krstest.h"

#include "contextfixture.h"

#include "model/colormodel.h"
#include "model/multicoltreemodel.h"
#include "model/tablemodelitem.h"
#include "model/zwfontmetrics.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "view/lists/customtreeitemdelegate.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include <memory>

namespace {

constexpr int CellWidth = 120;
constexpr int CellHeight = 24;

// The cell starts at the image's origin, so image coordinates are cell coordinates in the checks.
QImage paintCell(const CustomTreeItemDelegate &delegate, const QModelIndex &index, QStyle::State state,
                 QSize size = QSize(CellWidth, CellHeight))
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has undefined content; without the fill, comparing two images could fail on
    // pixels the delegate never touched.
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), size);
    option.state = state;
    option.font = QFont();
    option.fontMetrics = QFontMetrics(option.font);
    option.textElideMode = Qt::ElideNone;
    delegate.paint(&painter, option, index);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

// The smallest rectangle holding every pixel of that colour.
QRect areaOf(const QImage &image, QColor color)
{
    // Starts as a null rectangle, which united ignores, so no match gives an empty result. Matches
    // at (3, 3) and (5, 4) give QRect(3, 3, 3, 2). Only exact, opaque matches count; blended edge
    // pixels of text or icons do not.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color.rgb())
                area = area.united(QRect(x, y, 1, 1));
    return area;
}

// QIcon shrinks a pixmap but does not enlarge it, so 64 pixels must be at least the icon size
// under test.
QIcon solid(QColor color)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// A fold-out list model of one column whose icon size is `iconMm` and icon margin `marginMm`.
std::unique_ptr<MultiColTreeModel> foldOutModel(GlobalContext *context, double iconMm, double marginMm)
{
    // The record holds the margin at 32 before the icon size at 40, the reverse of the parameter
    // order.
    ZWQbcflist list;
    list.setValue<quint8>(13, 1);
    list.setValue<quint16>(2192, 10);
    list.setValue<double>(32, marginMm);
    list.setValue<double>(40, iconMm);
    return std::make_unique<MultiColTreeModel>(context, &list, nullptr);
}

} // namespace

// The painter of trees, of the completion popup and of fold-out lists.
class TstTreeDelegate : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each data row, so every case starts with a freshly
    // loaded context.
    void init();
    void cleanup();
    void hoverChangesNothingAndFocusIsFramed();
    void currentRowFramedInTheFocusColour_data();
    void currentRowFramedInTheFocusColour();
    void cellFrameAroundTreeItems();
    void markedRowsTakeTheMarkedTextColour();
    void largeIconsAreCentred();
    void insetIconsOfMarkedRowsFillFromTheCorner();
    void sizeHints();
    void iconSizeFromTheListModel();

private:
    std::unique_ptr<ContextFixture> m_fixture;
};

void TstTreeDelegate::init()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_fixture->context()->loadModels();
}

void TstTreeDelegate::cleanup()
{
    m_fixture.reset();
}

void TstTreeDelegate::hoverChangesNothingAndFocusIsFramed()
{
    CustomTreeItemDelegate delegate(m_fixture->context(), 1);
    delegate.applyColors();
    QVERIFY(delegate.focusColor().isValid());
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Knoten"))); // owned by the model
    const QModelIndex index = model.index(0, 0);
    const QStyle::State plain = QStyle::State_Enabled | QStyle::State_Active;
    // Compares whole images, so a hover effect anywhere in the cell would fail.
    QCOMPARE(paintCell(delegate, index, plain | QStyle::State_MouseOver), paintCell(delegate, index, plain));
    const QImage focused = paintCell(delegate, index, plain | QStyle::State_HasFocus);
    const QColor focus = m_fixture->context()->colorModel().color(-121);
    QCOMPARE(delegate.focusColor(), focus);
    QCOMPARE(focused.pixel(0, 0), focus.rgb());
    QCOMPARE(focused.pixel(CellWidth - 1, CellHeight - 1), focus.rgb());
    QCOMPARE(focused.pixel(CellWidth / 2, 0), focus.rgb());
    // The edge checks would also pass for a cell filled with the focus colour; the centre tells a
    // frame from a fill. A white focus colour is let through, since the ground may be white as
    // well.
    QVERIFY(focused.pixel(CellWidth / 2, CellHeight / 2) != focus.rgb() || focus == Qt::white);
}

void TstTreeDelegate::currentRowFramedInTheFocusColour_data()
{
    // An invalid colour in the second column means that the item gets no background of its own.
    // The pale and the dark row would expose a frame colour derived from the background.
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QColor>("own");
    QTest::newRow("on the tree's ground") << false << QColor();
    QTest::newRow("marked") << true << QColor();
    QTest::newRow("own pale yellow") << false << QColor(0xf5, 0xf5, 0xd0);
    QTest::newRow("own dark blue") << false << QColor(0x10, 0x20, 0x60);
}

// The frame of the current row is the design's focus colour, whatever the row's colour.
void TstTreeDelegate::currentRowFramedInTheFocusColour()
{
    QFETCH(bool, marked);
    QFETCH(QColor, own);
    CustomTreeItemDelegate delegate(m_fixture->context(), 1);
    delegate.applyColors();
    QStandardItemModel model;
    auto *item = new QStandardItem(QStringLiteral("Knoten")); // owned by the model
    if (own.isValid())
        item->setBackground(own);
    model.appendRow(item);
    const QModelIndex index = model.index(0, 0);
    // Here the mark comes from the style state, unlike in the fold-out tests, where the item
    // itself is marked.
    QStyle::State state = QStyle::State_Enabled | QStyle::State_Active | QStyle::State_HasFocus;
    if (marked)
        state |= QStyle::State_Selected;
    const QImage focused = paintCell(delegate, index, state);
    for (const QPoint &edge : {QPoint(0, 0), QPoint(CellWidth / 2, 0), QPoint(CellWidth - 1, CellHeight - 1)})
        QCOMPARE(focused.pixel(edge), delegate.focusColor().rgb());
}

void TstTreeDelegate::cellFrameAroundTreeItems()
{
    CustomTreeItemDelegate delegate(m_fixture->context(), 1);
    delegate.applySizes();
    delegate.applyColors();
    delegate.setCellFrame(true);
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Knoten"))); // owned by the model
    // Painted without State_HasFocus, so the edge pixel cannot come from the focus frame.
    const QImage framed = paintCell(delegate, model.index(0, 0), QStyle::State_Enabled);
    const QColor frame = m_fixture->context()->colorModel().color(-91);
    QCOMPARE(framed.pixel(0, CellHeight / 2), frame.rgb());
    delegate.setCellFrame(false);
    // The pixel check alone would pass if the ground already had the frame's colour; switching the
    // frame off must therefore change the image.
    QVERIFY(paintCell(delegate, model.index(0, 0), QStyle::State_Enabled) != framed);
}

// In the fold-out list a marked row's text is drawn in the marked colour whatever colour the row
// names; an unmarked row without a colour of its own takes the list's default text colour.
void TstTreeDelegate::markedRowsTakeTheMarkedTextColour()
{
    GlobalContext *context = m_fixture->context();
    auto model = foldOutModel(context, 0.0, 0.0);
    CustomTreeItemDelegate delegate(context, 1);
    delegate.applyColors();
    delegate.setListModel(model.get());
    // Appends a row and returns its index. Rows are only added at the end, so the indexes handed
    // out earlier keep their row numbers.
    const auto row = [&](int textColour, bool marked) {
        auto *cell = new TableModelItem(1); // owned by the model
        cell->setText(QStringLiteral("Zeile"));
        cell->setTextColour(textColour);
        cell->setMarked(marked);
        model->appendRow(cell);
        return model->index(model->rowCount() - 1, 0);
    };
    const QModelIndex markedOwn = row(5, true);
    const QModelIndex markedPlain = row(0, true);
    const QModelIndex unmarked = row(0, false);
    // The painted state is the same for all three rows, so a difference can only come from the
    // items. Colours 5 and 0 must give the same picture once the row is marked.
    const QImage a = paintCell(delegate, markedOwn, QStyle::State_Enabled);
    QCOMPARE(a, paintCell(delegate, markedPlain, QStyle::State_Enabled));
    const QImage b = paintCell(delegate, unmarked, QStyle::State_Enabled);
    // The point (1, 1) lies in the corner, clear of the text, and so shows the row's ground.
    QCOMPARE(a.pixel(1, 1), context->colorModel().color(-79).rgb());
    QCOMPARE(b.pixel(1, 1), context->colorModel().color(-76).rgb());
    const QColor markedText = context->colorModel().color(-98);
    const QColor plainText = context->colorModel().color(-93);
    // With text and ground in the same colour, the search would find the ground and prove nothing.
    if (markedText != context->colorModel().color(-79))
        QVERIFY(!areaOf(a, markedText).isEmpty());
    if (plainText != context->colorModel().color(-76))
        QVERIFY(!areaOf(b, plainText).isEmpty());
}

void TstTreeDelegate::largeIconsAreCentred()
{
    GlobalContext *context = m_fixture->context();
    auto model = foldOutModel(context, 6.0, 0.0);
    CustomTreeItemDelegate delegate(context, 1);
    delegate.setListModel(model.get());
    const int s = delegate.iconSize();
    QVERIFY(s > 4);
    auto *cell = new TableModelItem(1); // owned by the model
    cell->setIcon(solid(Qt::red), 2);
    model->appendRow(cell);
    const ZWFontMetrics *metrics = context->fontMetrics(-12);
    QVERIFY(metrics);
    // The narrow character width sets both the left gap and the limit below which the icon is
    // centred.
    const int cw = metrics->narrowWidth();
    // Wide enough: one narrow character from the left.
    QRect icon = areaOf(paintCell(delegate, model->index(0, 0), QStyle::State_Enabled, QSize(s + 2 * cw + 20, s + 6)),
                        Qt::red);
    // The 20 extra pixels rule out centring: that would put the left edge at cw + 10.
    QCOMPARE(icon.left(), cw);
    QCOMPARE(icon.width(), s);
    // Too narrow for the icon and two narrow characters: centred.
    const int narrow = s + cw;
    icon = areaOf(paintCell(delegate, model->index(0, 0), QStyle::State_Enabled, QSize(narrow, s + 6)), Qt::red);
    QCOMPARE(icon.left(), (narrow - s) / 2);
    // The cell is 6 pixels higher than the icon, which leaves 3 above it.
    QCOMPARE(icon.top(), 3);
}

void TstTreeDelegate::insetIconsOfMarkedRowsFillFromTheCorner()
{
    GlobalContext *context = m_fixture->context();
    auto model = foldOutModel(context, 6.0, 0.0);
    CustomTreeItemDelegate delegate(context, 1);
    delegate.setListModel(model.get());
    delegate.setIconInset(true);
    delegate.setIconMargin(3);
    // Read after the inset and margin are set, so the expected rectangles use the size in force
    // while painting.
    const int s = delegate.iconSize();
    auto *marked = new TableModelItem(1); // owned by the model
    marked->setIcon(solid(Qt::red), 2);
    marked->setMarked(true);
    auto *plain = new TableModelItem(2); // owned by the model
    plain->setIcon(solid(Qt::red), 2);
    model->appendRow(marked);
    model->appendRow(plain);
    // Larger than the icon in both directions, so an icon centred in the cell would miss both
    // expected rectangles. With s = 24 the marked row fills (0, 0, 24, 24), while the plain row
    // keeps 3 pixels free on each side: (3, 3, 18, 18).
    const QSize cell(s + 40, s + 10);
    QCOMPARE(areaOf(paintCell(delegate, model->index(0, 0), QStyle::State_Enabled, cell), Qt::red), QRect(0, 0, s, s));
    QCOMPARE(areaOf(paintCell(delegate, model->index(1, 0), QStyle::State_Enabled, cell), Qt::red),
             QRect(3, 3, s - 6, s - 6));
}

void TstTreeDelegate::sizeHints()
{
    CustomTreeItemDelegate delegate(m_fixture->context(), 1);
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Ein recht langer Knotentext"))); // owned by the model
    QStyleOptionViewItem option;
    option.font = QFont();
    option.fontMetrics = QFontMetrics(option.font);
    // Taken before any setting, as the base for the widths below.
    const QSize plain = delegate.sizeHint(option, model.index(0, 0));
    delegate.setRowHeight(20);
    delegate.setIconMargin(2);
    // The margin is added once to each direction: 20 + 2 = 22 in height.
    QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(plain.width() + 2, 22));
    const int wide = plain.width() + 2;
    delegate.setMaxWidth(wide / 2);
    // Cutting the width raises the height in the same ratio. A wide of 101 gives a limit of 50 and
    // a height of 22 * 101 / 50 = 44, rounded down. LL keeps the product in 64 bits.
    QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(wide / 2, int(22LL * wide / (wide / 2))));
    // A limit is never below the icon size; 0 and less switch it off.
    auto list = foldOutModel(m_fixture->context(), 8.0, 0.0);
    // The icon size has to be known before the limit is set, otherwise there is nothing to raise
    // the 1 to.
    delegate.setListModel(list.get());
    delegate.setMaxWidth(1);
    QCOMPARE(delegate.maxWidth(), delegate.iconSize());
    delegate.setMaxWidth(0);
    QCOMPARE(delegate.maxWidth(), 0);
}

// The icon size is the list's scaled icon size and twice its margin, in whole millimetres; the
// rows grow to it.
void TstTreeDelegate::iconSizeFromTheListModel()
{
    GlobalContext *context = m_fixture->context();
    auto model = foldOutModel(context, 4.6, 0.7);
    CustomTreeItemDelegate delegate(context, 1);
    delegate.setListModel(model.get());
    // The values show that the scaled size is truncated before the margin is added. With a factor
    // of 1, 4.6 becomes 4, and 4 + 1.4 = 5.4 gives 5 mm; adding first would give 4.6 + 1.4 = 6 mm.
    const double scaled = std::trunc(4.6 * context->krsCon().symbolScaleFactor());
    QCOMPARE(delegate.iconSize(), context->mmToPixelX(std::trunc(scaled + 1.4)));
    QCOMPARE(delegate.rowHeight(), delegate.iconSize());
    // Without an icon size of the list nothing changes.
    CustomTreeItemDelegate other(context, 1);
    // The margin of 2 mm is there on purpose: by itself it must not turn into an icon size of 4
    // mm.
    auto none = foldOutModel(context, 0.0, 2.0);
    other.setListModel(none.get());
    QCOMPARE(other.iconSize(), 0);
    QCOMPARE(other.rowHeight(), 0);
}

// The moc file is included after this because the Q_OBJECT class is defined in a source file, and
// the generated code needs its full definition.
KRS_TEST_MAIN(TstTreeDelegate)
#include "tst_treedelegate.moc"
