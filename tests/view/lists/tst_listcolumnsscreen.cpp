// List columns as wide as their texts, on the test's own X server: every cell draws its whole
// text when the columns are first laid out, and again after the person has dragged a border and
// the server has sent the list back with the widths it was told.
#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "listtestrecords.h"
#include "renderrecords.h"
#include "screeninput.h"
#include "screenshots.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "engine/dynamiczwstyle.h"
#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/lists/headerview.h"
#include "view/lists/itemdelegatebase.h"
#include "view/lists/tableview.h"
#include "view/lists/zwqtablemodel.h"
#include "utilitys/readablecolor.h"
#include "view/lists/listfields.h"

#include <QBrush>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSizeF>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>
#include <climits>
#include <memory>

using ListTestRecords::Column;
using TestRecords::field;
using TestRecords::setField;

namespace {

constexpr quint32 ColumnsWindow = 73;
constexpr quint32 MarginsWindow = 74;
constexpr quint32 SortedWindow = 75;

// Columns just as wide as their texts: a four-byte number and a ten-byte date (as the
// demonstration's list has them), a time, a signed amount; a wide text column between them.
const QList<Column> &narrowColumns()
{
    static const QList<Column> columns = {{"Nr", 'E', 4, 0.0, 2},
                                          {"Artikel", 'X', 20, 40.0},
                                          {"Datum", 'D', 10},
                                          {"Zeit", 't', 8},
                                          {"Betrag", 'E', 6, 0.0, 2}};
    return columns;
}

const QList<QStringList> &narrowRows()
{
    static const QList<QStringList> rows = {{"   1", "Kaffee", "24.12.2026", "14:26:00", " -7144"},
                                            {"7926", "Tee", "01.03.2027", "0:00:00", "  9999"},
                                            {"   3", "Kakao", "15.07.2026", "23:59:59", "    -1"}};
    return rows;
}

// A list window of the given title and size in millimetres holding that many rows; sorted by
// a column when one is named.
QByteArray titledList(quint32 window, const QList<Column> &columns, int rows, const char *title, QSizeF mm,
                      quint8 function, qint8 sortColumn = -1, quint8 descending = 0)
{
    QByteArray record = ListTestRecords::listDefinition(window, columns, function, 0, 0, sortColumn, descending);
    // Window function 5 without a row count would clear the list.
    setField<qint32>(record, 24, rows);
    TestRecords::setTextField(record, 10160 + 72, 128, title);
    record[10160 + 7] = 0x01;
    setField<double>(record, 10160 + 40, mm.width());
    setField<double>(record, 10160 + 48, mm.height());
    return record;
}

QByteArray columnsDefinition(quint8 function, const QList<double> &widthsMm = {})
{
    QList<Column> columns = narrowColumns();
    for (int c = 0; c < widthsMm.size() && c < columns.size(); ++c)
        columns[c].mm = widthsMm.at(c);
    return titledList(ColumnsWindow, columns, narrowRows().size(), "Liste", QSizeF(120.0, 40.0), function);
}

// A paint engine that keeps the texts it is given and draws nothing: what a cell draws.
class CellTextEngine final : public QPaintEngine
{
public:
    CellTextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override { text += item.text(); }
    Type type() const override { return QPaintEngine::User; }

    QString text;
};

class CellTextDevice final : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QString text() const { return m_engine.text; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        switch (metric) {
        case PdmWidth:
            return 4000;
        case PdmHeight:
            return 400;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return int(screen->logicalDotsPerInchX());
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return int(screen->logicalDotsPerInchY());
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    mutable CellTextEngine m_engine;
};

// The text the list's delegate draws into the cell as the view shows it.
QString drawnText(TableView *list, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualRect(index);
    option.font = list->font();
    option.fontMetrics = QFontMetrics(list->font());
    option.textElideMode = list->textElideMode();
    CellTextDevice device;
    QPainter painter(&device);
    list->itemDelegate(index)->paint(&painter, option, index);
    painter.end();
    return device.text();
}

// Every cell whose drawn text is not its whole text, as "row/column: drawn".
QStringList cutCells(TableView *list)
{
    QStringList cut;
    const QAbstractItemModel *shown = list->model();
    for (int row = 0; row < shown->rowCount(); ++row) {
        for (int column = 0; column < shown->columnCount(); ++column) {
            const QModelIndex index = shown->index(row, column);
            const QString drawn = drawnText(list, index);
            if (drawn != index.data().toString())
                cut.append(QStringLiteral("%1/%2: '%3' of '%4' in %5 px")
                               .arg(row)
                               .arg(column)
                               .arg(drawn, index.data().toString())
                               .arg(list->columnWidth(column)));
        }
    }
    return cut;
}

// Blank pixel columns between a right-aligned text and the cell's right frame line, as the
// screen shows the cell: from the right edge leftwards past the frame (pixel columns dark from
// top to bottom of the cell's inside) to the text's first ink. -1 when no frame or no ink is found.
int gapBeforeRightFrame(const QImage &screen, const QRect &cell)
{
    QHash<QRgb, int> counts;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x)
            ++counts[screen.pixel(x, y)];
    }
    QRgb fill = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            fill = it.key();
        }
    }
    // The inside rows: clear of the horizontal frame lines, which no text reaches.
    const int top = cell.top() + 3;
    const int bottom = cell.bottom() - 3;
    const auto inked = [&](int x) {
        int count = 0;
        for (int y = top; y <= bottom; ++y) {
            const QColor c = QColor::fromRgb(screen.pixel(x, y));
            const QColor f = QColor::fromRgb(fill);
            count += std::abs(c.red() - f.red()) + std::abs(c.green() - f.green()) + std::abs(c.blue() - f.blue()) > 60;
        }
        return count;
    };
    const int rows = bottom - top + 1;
    int x = cell.right();
    while (x >= cell.left() && inked(x) != rows)
        --x;
    while (x >= cell.left() && inked(x) == rows)
        --x;
    if (x < cell.left())
        return -1;
    const int frameInside = x + 1;
    while (x >= cell.left() && inked(x) == 0)
        --x;
    return x < cell.left() ? -1 : frameInside - x - 1;
}

// The columns of a header section the style inks: where the label's pixels lie differ from a
// transparent picture.
QImage headerPicture(HeaderView *header, QStyle::ControlElement element, const QStyleOptionHeader &option)
{
    QImage picture(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(header->font());
    header->style()->drawControl(element, &option, &painter, header);
    return picture;
}

// The rightmost column of the label's ink, -1 when it draws nothing.
int rightmostInk(const QImage &picture)
{
    for (int x = picture.width() - 1; x >= 0; --x) {
        for (int y = 0; y < picture.height(); ++y) {
            if (qAlpha(picture.pixel(x, y)) > 0)
                return x;
        }
    }
    return -1;
}

} // namespace

class TstListColumnsScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void narrowColumnsDrawTheirWholeTexts();
    void lastColumnKeepsTheMarginOfTheOthers();
    void sortedTitlesStayWholeAndDark();

private:
    std::unique_ptr<TestServerLogin> m_login;
    QPointer<NetworkAppViewDefault> m_view;
};

void TstListColumnsScreen::initTestCase()
{
    qRegisterMetaType<bcallTyp>();
    m_login = std::make_unique<TestServerLogin>();
    m_login->context()->loadModels();
    QVERIFY(m_login->startProgramInView());
    m_view = m_login->view();
    QTRY_VERIFY(m_view->isVisible());
}

void TstListColumnsScreen::cleanupTestCase()
{
    m_login.reset();
}

// Automatic widths fit their texts as the delegate draws them; after a border is dragged the
// server repeats the widths it was sent, and the columns the person did not touch keep theirs.
void TstListColumnsScreen::narrowColumnsDrawTheirWholeTexts()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Pointer);
    XTestPointer &pointer = screen.pointer();
    TestServerSession *server = m_login->session;
    QList<quint16> bytes;
    for (const Column &c : narrowColumns())
        bytes.append(c.bytes);
    server->sendRecord(columnsDefinition(1));
    for (int i = 0; i < narrowRows().size(); ++i)
        server->sendRecord(ListTestRecords::listRow(ColumnsWindow, 1, i, narrowRows().at(i), bytes));
    server->sendRecord(columnsDefinition(5));
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    server->sendRecord(showAll);
    TableView *list = m_login->shownList(ColumnsWindow, narrowRows().size());
    QVERIFY(list);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("list_narrow_columns")));
    QStringList cut = cutCells(list);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));

    // The Artikel column dragged wider: e/7 with every column's width.
    HeaderView *header = list->headerView();
    QList<int> pixels;
    for (int c = 0; c < narrowColumns().size(); ++c)
        pixels.append(list->columnWidth(c));
    const QPoint border = header->viewport()->mapToGlobal(
        QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) - 1, header->height() / 2));
    pointer.moveTo(border);
    QTest::qWait(50);
    pointer.press();
    for (int step = 1; step <= 6; ++step) {
        pointer.moveTo(border + QPoint(5 * step, 0));
        QTest::qWait(20);
    }
    pointer.release();
    QVERIFY(server->waitForRecord('e', 7, 1, 30000));
    const QByteArray reported = server->receivedOf('e', 7).last();
    QCOMPARE(field<quint32>(reported, 8), ColumnsWindow);
    QVERIFY(list->columnWidth(1) > pixels.at(1));
    pixels[1] = list->columnWidth(1);

    // The server keeps the widths and sends the list again with them.
    QList<double> widths;
    for (int c = 0; c < narrowColumns().size(); ++c)
        widths.append(field<double>(reported, 16 + 8 * c));
    server->sendRecord(columnsDefinition(5, widths));
    QTRY_VERIFY_WITH_TIMEOUT(list->listRecord().value<double>(1808) == widths.at(0), 30000);
    QTest::qWait(200);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("list_narrow_columns_widths_repeated")));
    for (int c = 0; c < narrowColumns().size(); ++c)
        QCOMPARE(list->columnWidth(c), pixels.at(c));
    cut = cutCells(list);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

// The last column's frame stands the pen's width inside its cell; the right-aligned number in
// it keeps the same blank to that frame as the same number in the first column to its own.
void TstListColumnsScreen::lastColumnKeepsTheMarginOfTheOthers()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Pointer);
    TestServerSession *server = m_login->session;
    const QList<Column> columns = {{"Nr", 'E', 4, 0.0, 2}, {"Text", 'X', 8, 20.0}, {"Menge", 'E', 4, 0.0, 2}};
    const QList<QStringList> rows = {{"  17", "Kaffee", "  17"}, {"  -8", "Tee", "  -8"}};
    const auto definition = [&](quint8 function) {
        return titledList(MarginsWindow, columns, rows.size(), "Mengen", QSizeF(60.0, 30.0), function);
    };
    QList<quint16> bytes;
    for (const Column &c : columns)
        bytes.append(c.bytes);
    server->sendRecord(definition(1));
    for (int i = 0; i < rows.size(); ++i)
        server->sendRecord(ListTestRecords::listRow(MarginsWindow, 1, i, rows.at(i), bytes));
    server->sendRecord(definition(5));
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    server->sendRecord(showAll);
    TableView *list = m_login->shownList(MarginsWindow, rows.size());
    QVERIFY(list);
    auto *delegate = dynamic_cast<ItemDelegateBase *>(list->itemDelegate());
    QVERIFY(delegate);
    // Only a frame pen of at least a pixel moves the last frame in.
    QVERIFY(delegate->cellFrame() && delegate->penWidth() > 0);
    QTest::qWait(200);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("list_last_column_margin")));
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QAbstractItemModel *model = list->model();
    for (int row = 0; row < rows.size(); ++row) {
        const auto onScreen = [&](int column) {
            const QRect cell = list->visualRect(model->index(row, column));
            return QRect(list->viewport()->mapToGlobal(cell.topLeft()), cell.size());
        };
        const int first = gapBeforeRightFrame(shown, onScreen(0));
        const int last = gapBeforeRightFrame(shown, onScreen(columns.size() - 1));
        QVERIFY2(first > 0, qPrintable(QString::number(row)));
        QCOMPARE(last, first);
    }
}

// A right-aligned title ("Betrag") of a sorted column ends left of the sort triangle instead of
// under it, and the sorted column's title is as dark as the others, not a grey that looks
// disabled.
void TstListColumnsScreen::sortedTitlesStayWholeAndDark()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Pointer);
    // The demonstration's list, sorted downwards by its amounts.
    const auto definition = [](quint8 function) {
        return titledList(SortedWindow, narrowColumns(), narrowRows().size(), "Sortiert", QSizeF(120.0, 40.0), function,
                          4, 1);
    };
    QList<quint16> bytes;
    for (const Column &c : narrowColumns())
        bytes.append(c.bytes);
    m_login->session->sendRecord(definition(1));
    for (int i = 0; i < narrowRows().size(); ++i)
        m_login->session->sendRecord(ListTestRecords::listRow(SortedWindow, 1, i, narrowRows().at(i), bytes));
    m_login->session->sendRecord(definition(5));
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    m_login->session->sendRecord(showAll);
    TableView *list = m_login->shownList(SortedWindow, narrowRows().size());
    QVERIFY(list);
    // The screen's measures let the program's style draw the header itself.
    ContextFixture::installHardwareInfo(m_login->context(), RenderRecords::Mm, RenderRecords::Mm);
    HeaderView *header = list->headerView();
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("list_sorted_titles")));
    const int amount = narrowColumns().size() - 1;
    QStyleOptionHeader option;
    option.initFrom(header);
    option.rect = QRect(0, 0, header->sectionSize(amount), header->height());
    option.section = amount;
    option.position = QStyleOptionHeader::Middle;
    option.text = list->model()->headerData(amount, Qt::Horizontal).toString();
    QCOMPARE(option.text, QStringLiteral("Betrag"));
    option.textAlignment = Qt::AlignRight;
    option.sortIndicator = QStyleOptionHeader::SortDown;
    const QImage label = headerPicture(header, QStyle::CE_HeaderLabel, option);
    // The triangle stands in a square of the section's height less twice the inset, half an
    // inset from the section's right end.
    auto *style = qobject_cast<DynamicZWStyle *>(header->style());
    QVERIFY(style);
    const double inset = style->headerInset();
    const double triangle = option.rect.width() - (option.rect.height() - 2 * inset) - inset / 2;
    const int titleEnd = rightmostInk(label);
    QVERIFY(titleEnd > 0);
    QVERIFY2(titleEnd < triangle, qPrintable(QStringLiteral("title ends at %1, triangle starts at %2").arg(titleEnd).arg(triangle)));
    label.save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/list_sorted_title_label.png"));

    const QAbstractItemModel *model = list->model();
    const int sorted = int(list->listRecord().value<qint8>(ListFields::SortColumn));
    QCOMPARE(sorted, amount);
    const int other = 0;
    const auto titleContrast = [model](int section) {
        return ReadableColor::contrast(model->headerData(section, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(),
                                       model->headerData(section, Qt::Horizontal, Qt::BackgroundRole).value<QBrush>().color());
    };
    QVERIFY2(titleContrast(sorted) >= std::min(titleContrast(other), 7.0),
             qPrintable(QStringLiteral("sorted %1, other %2").arg(titleContrast(sorted)).arg(titleContrast(other))));
}

KRS_TEST_MAIN_XVFB(TstListColumnsScreen)
#include "tst_listcolumnsscreen.moc"
