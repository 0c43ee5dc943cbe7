// Flow and linear layouts nested in each other: where every layout and element ends up, for a
// table of nested forms each placed at four sizes one after the other, stays exactly as the
// fixture records it. Any change to how nested layouts are placed (fewer passes, reused sizes,
// widgets moved later) must leave this geometry as it is.
#include "krstest.h"

#include "contextfixture.h"
#include "formrecords.h"

#include "view/forms/formcontext.h"
#include "view/forms/glayout.h"
#include "view/forms/innerlayoutbase.h"
#include "view/windows/layoutrecord.h"

#include <QFile>
#include <QHash>

#include <memory>
#include <vector>

using FormRecords::LayoutFields;

namespace {

// One level of a nested form: its layout kind and size modes, what it holds.
struct Level
{
    quint8 typ = 2;
    quint8 grox = 1;
    quint8 groy = 1;
    quint8 flag1 = LayoutRecord::Flag1CaptionColumn;
    int rects = 6;
    int fields = 0; // input fields after the rectangles
    double rectWidth = 20;
    double rectHeight = 5;
    // Where the sub-layout stands among the rectangles (index in the element list).
    int subAt = -1; // -1: after the rectangles
    double abst = 0;
    double rand = 0;
    quint8 rahmen = 0;
};

// A form of levels, each the sub-layout of the one before.
class NestedForm
{
public:
    NestedForm(GlobalContext *context, const QVector<Level> &levels)
    {
        m_form.windowNumber = FormRecords::Window;
        for (int n = 0; n < levels.size(); ++n) {
            const Level &level = levels.at(n);
            LayoutFields fields;
            fields.typ = level.typ;
            fields.layevnr = n + 1;
            fields.parlayevnr = n;
            fields.grox = level.grox;
            fields.groy = level.groy;
            fields.flag1 = level.flag1;
            fields.rahmen = level.rahmen;
            for (double &d : fields.abst)
                d = level.abst;
            for (double &d : fields.rand)
                d = level.rand;
            m_layouts.push_back(std::make_unique<GLayout>(FormRecords::layout(fields), context, 1));
            GLayout *layout = m_layouts.back().get();
            layout->checkSizeModes(nullptr);
            layout->applyLayoutPosition();
            layout->setFormContext(&m_form);
            m_form.layouts.insert(n + 1, layout);
        }
        for (int n = 0; n < levels.size(); ++n) {
            const Level &level = levels.at(n);
            GLayout *layout = m_layouts.at(size_t(n)).get();
            GLayout *sub = n + 1 < levels.size() ? m_layouts.at(size_t(n + 1)).get() : nullptr;
            for (int i = 0; i < level.rects; ++i) {
                if (sub && i == level.subAt)
                    layout->addElement(sub);
                m_rects.push_back(FormRecords::rect(context, 100 * n + i, level.rectWidth + 3 * (i % 3),
                                                    level.rectHeight + (i % 2)));
                layout->addElement(m_rects.back().get());
            }
            for (int i = 0; i < level.fields; ++i) {
                const qint32 evsub = 100 * n + 50 + i;
                m_fields.push_back(FormRecords::field(context, evsub, QStringLiteral("Feld %1").arg(evsub),
                                                      8 + evsub % 3));
                layout->addElement(m_fields.back().get());
            }
            if (sub && (level.subAt < 0 || level.subAt >= level.rects))
                layout->addElement(sub);
        }
    }
    ~NestedForm() { m_layouts.front()->clearElements(); }

    // Shows the outermost layout in a window, so that the widgets in it take move events.
    void show()
    {
        m_layouts.front()->setParent(&m_window);
        m_window.resize(700, 2000);
        m_window.show();
    }

    void place(QSize available) { m_layouts.front()->reorderElements(available, 0, false); }

    // Position and size of every layout and element, one line each, in millimetres.
    QByteArray geometry() const
    {
        QByteArray text;
        const auto add = [&text](const char *kind, int number, const GElement *element) {
            const bc_gpos *block = element->gpos();
            text += QByteArray(kind) + ' ' + QByteArray::number(number) + ' '
                + QByteArray::number(block->x, 'f', 4) + ' ' + QByteArray::number(block->y, 'f', 4) + ' '
                + QByteArray::number(block->width, 'f', 4) + ' ' + QByteArray::number(block->height, 'f', 4)
                + '\n';
        };
        for (size_t n = 0; n < m_layouts.size(); ++n)
            add("layout", int(n + 1), m_layouts.at(n).get());
        for (size_t i = 0; i < m_rects.size(); ++i)
            add("rect", m_rects.at(i)->gpos()->evsub, m_rects.at(i).get());
        return text;
    }

    const std::vector<std::unique_ptr<GLayout>> &layouts() const { return m_layouts; }
    const std::vector<std::unique_ptr<GFeld>> &fields() const { return m_fields; }

private:
    QWidget m_window;
    FormContext m_form;
    std::vector<std::unique_ptr<GRect>> m_rects;
    std::vector<std::unique_ptr<GFeld>> m_fields;
    std::vector<std::unique_ptr<GLayout>> m_layouts;
};

QVector<Level> levels(int depth, Level level)
{
    return QVector<Level>(depth, level);
}

// Linear layouts nested in linear layouts, and linear layouts and flows nested in each other.
QList<QPair<const char *, QVector<Level>>> linearForms()
{
    Level ver;
    ver.typ = 3;
    Level hor = ver;
    hor.typ = 1;
    hor.rects = 3;
    Level hoz;
    Level vez;
    vez.typ = 4;
    // The last element meets the far edge, the one before it stretches to it.
    Level verToBottom = ver;
    verToBottom.rahmen = LayoutRecord::RahmenLastBottom;
    verToBottom.abst = 1;
    Level horToRight = hor;
    horToRight.rahmen = LayoutRecord::RahmenLastRight;
    horToRight.rand = 2;
    Level verFixed = ver;
    verFixed.grox = 0;
    verFixed.groy = 0;
    Level verFirst = ver;
    verFirst.subAt = 0;
    return {
        {"vertical linear, depth 1", levels(1, ver)},
        {"vertical linear, depth 2", levels(2, ver)},
        {"vertical linear, depth 3", levels(3, ver)},
        {"vertical linear, depth 4", levels(4, ver)},
        {"horizontal linear, depth 2", levels(2, hor)},
        {"horizontal linear, depth 4", levels(4, hor)},
        {"linear horizontal and vertical in turn", {hor, ver, hor, ver}},
        {"linear to the far edge", {verToBottom, horToRight, verToBottom, horToRight}},
        {"linear of fixed size and with the sub-layout first", {ver, verFixed, verFirst, ver}},
        {"linear inside flows", {hoz, ver, vez, hor}},
        {"linear and flows in turn", {ver, hoz, hor, vez, ver}},
    };
}

// The widths one form is placed at, in turn: wide, narrow, wide again, very narrow.
const QList<QSize> Sizes = {QSize(600, 2000), QSize(300, 900), QSize(640, 400), QSize(120, 300)};

} // namespace

Q_DECLARE_METATYPE(QVector<Level>)

class TstNestedFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void geometryStaysAsItWas_data();
    void geometryStaysAsItWas();
    void widgetsFollowOncePerPlacement_data();
    void widgetsFollowOncePerPlacement();
    void fieldWidgetsMoveOncePerPlacement_data();
    void fieldWidgetsMoveOncePerPlacement();
    void subLayoutSizedOnItsOwn_data();
    void subLayoutSizedOnItsOwn();

private:
    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
    QMap<QByteArray, QByteArray> m_expected;
};

void TstNestedFlow::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    ContextFixture::installHardwareInfo(m_context, 0.25, 0.25);
    QFile file(QStringLiteral(":/nestedflow_geometry.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray name;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("# ")) {
            name = line.mid(2);
            m_expected.insert(name, QByteArray());
        } else if (!line.isEmpty()) {
            m_expected[name] += line + '\n';
        }
    }
}

void TstNestedFlow::geometryStaysAsItWas_data()
{
    QTest::addColumn<QVector<Level>>("form");
    Level hoz;
    Level vez;
    vez.typ = 4;
    Level plain = hoz;
    plain.flag1 = 0;
    Level fixedSize = hoz;
    fixedSize.grox = 0;
    fixedSize.groy = 0;
    Level grow = hoz;
    grow.grox = 3;
    grow.groy = 3;
    Level spaced = hoz;
    spaced.abst = 1.5;
    spaced.rand = 2;
    Level first = hoz;
    first.subAt = 0;
    Level middle = vez;
    middle.subAt = 3;
    Level linear = hoz;
    linear.typ = 3;

    for (int depth = 1; depth <= 4; ++depth) {
        QTest::addRow("horizontal, depth %d", depth) << levels(depth, hoz);
        QTest::addRow("vertical, depth %d", depth) << levels(depth, vez);
    }
    QTest::newRow("horizontal without caption columns") << levels(4, plain);
    QTest::newRow("horizontal of fixed size") << levels(4, fixedSize);
    QTest::newRow("horizontal growing with content") << levels(4, grow);
    QTest::newRow("horizontal with distances and margins") << levels(4, spaced);
    QTest::newRow("sub-layout first") << levels(4, first);
    QTest::newRow("vertical, sub-layout in the middle") << levels(4, middle);
    QTest::newRow("horizontal and vertical in turn") << QVector<Level> {hoz, vez, hoz, vez};
    QTest::newRow("vertical and horizontal in turn") << QVector<Level> {vez, hoz, vez, hoz};
    QTest::newRow("mixed size modes") << QVector<Level> {hoz, fixedSize, grow, spaced, vez};
    QTest::newRow("flows inside a linear layout") << QVector<Level> {linear, hoz, vez, hoz};
    for (const auto &row : linearForms())
        QTest::newRow(row.first) << row.second;
}

void TstNestedFlow::geometryStaysAsItWas()
{
    QFETCH(QVector<Level>, form);
    NestedForm nested(m_context, form);
    QByteArray geometry;
    for (const QSize &size : Sizes) {
        nested.place(size);
        geometry += "at " + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + '\n';
        geometry += nested.geometry();
    }
    const QByteArray name = QTest::currentDataTag();
    QVERIFY2(m_expected.contains(name), name.constData());
    QCOMPARE(QString::fromLatin1(geometry), QString::fromLatin1(m_expected.value(name)));
}

void TstNestedFlow::widgetsFollowOncePerPlacement_data()
{
    QTest::addColumn<QVector<Level>>("form");
    Level hoz;
    Level vez;
    vez.typ = 4;
    for (int depth = 1; depth <= 4; ++depth) {
        QTest::addRow("horizontal, depth %d", depth) << levels(depth, hoz);
        QTest::addRow("vertical, depth %d", depth) << levels(depth, vez);
    }
    QTest::newRow("horizontal and vertical in turn") << QVector<Level> {hoz, vez, hoz, vez};
    for (const auto &row : linearForms())
        QTest::newRow(row.first) << row.second;
}

// Nested flow and linear layouts size their sub-layouts several times on the way to their
// places; each layout's widget still takes its geometry once per placement of the form, and the
// widgets end up exactly where the layouts' geometry says.
void TstNestedFlow::widgetsFollowOncePerPlacement()
{
    QFETCH(QVector<Level>, form);
    NestedForm nested(m_context, form);
    for (const QSize &size : Sizes) {
        QVector<int> before;
        QVector<int> sizingsBefore;
        for (const auto &layout : nested.layouts()) {
            before.append(layout->widgetPlacements());
            sizingsBefore.append(layout->sizingPasses());
        }
        nested.place(size);
        for (size_t n = 0; n < nested.layouts().size(); ++n) {
            const GLayout *layout = nested.layouts().at(n).get();
            const int placements = layout->widgetPlacements() - before.at(int(n));
            const int sizings = layout->sizingPasses() - sizingsBefore.at(int(n));
            const QByteArray where = "layout " + QByteArray::number(int(n + 1)) + " at "
                + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height())
                + ": " + QByteArray::number(placements) + " placements";
            // A layout of fixed size need not place its sub-layouts again; they keep their widgets.
            const bool untouched = placements == 0 && sizings == 0;
            QVERIFY2(placements == 1 || untouched, where.constData());
            QVERIFY2(layout->geometry() == layout->pixelRect(), where.constData());
            const auto *inner = dynamic_cast<const InnerLayoutBase *>(layout->innerLayout());
            QVERIFY2(inner && inner->placedSize() == inner->size(), where.constData());
        }
    }
}

void TstNestedFlow::subLayoutSizedOnItsOwn_data()
{
    QTest::addColumn<QVector<Level>>("form");
    Level hoz;
    Level ver;
    ver.typ = 3;
    QTest::newRow("vertical linear") << levels(4, ver);
    QTest::newRow("horizontal flow") << levels(4, hoz);
    QTest::newRow("linear and flows in turn") << QVector<Level> {hoz, ver, hoz, ver};
}

// A sub-layout given a size of its own after the form is placed takes its widget geometry once,
// and so do the layouts inside it.
void TstNestedFlow::subLayoutSizedOnItsOwn()
{
    QFETCH(QVector<Level>, form);
    NestedForm nested(m_context, form);
    nested.place(Sizes.first());
    QVector<int> before;
    for (const auto &layout : nested.layouts())
        before.append(layout->widgetPlacements());
    GLayout *sub = nested.layouts().at(1).get();
    QVERIFY(sub->setLogicalSize(80, 120));
    for (size_t n = 1; n < nested.layouts().size(); ++n) {
        const GLayout *layout = nested.layouts().at(n).get();
        const int placements = layout->widgetPlacements() - before.at(int(n));
        const QByteArray where = "layout " + QByteArray::number(int(n + 1)) + ": "
            + QByteArray::number(placements) + " placements";
        QVERIFY2(placements == 1, where.constData());
        QVERIFY2(layout->geometry() == layout->pixelRect(), where.constData());
        const auto *inner = dynamic_cast<const InnerLayoutBase *>(layout->innerLayout());
        QVERIFY2(inner && inner->placedSize() == inner->size(), where.constData());
    }
    QCOMPARE(nested.layouts().front()->widgetPlacements(), before.first());
}

// Counts the moves of the widgets it watches.
class MoveCounter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Move)
            ++moves[watched];
        return false;
    }
    QHash<QObject *, int> moves;
};

void TstNestedFlow::fieldWidgetsMoveOncePerPlacement_data()
{
    QTest::addColumn<QVector<Level>>("form");
    Level hoz;
    hoz.rects = 4;
    hoz.fields = 3;
    Level vez = hoz;
    vez.typ = 4;
    Level aligned = hoz;
    aligned.flag1 = 0;
    QTest::newRow("horizontal, depth 1") << levels(1, hoz);
    QTest::newRow("horizontal, depth 3") << levels(3, hoz);
    QTest::newRow("vertical, depth 3") << levels(3, vez);
    QTest::newRow("horizontal and vertical in turn") << QVector<Level> {hoz, vez, hoz};
    QTest::newRow("horizontal without caption columns") << levels(3, aligned);
    Level ver = hoz;
    ver.typ = 3;
    Level hor = hoz;
    hor.typ = 1;
    QTest::newRow("vertical linear, depth 3") << levels(3, ver);
    QTest::newRow("linear and flows in turn") << QVector<Level> {ver, hoz, hor, vez};
}

// The flows place a field several times while they size their lines and sub-layouts; its
// editor moves once per placement of the form, to where the field's input part is drawn.
void TstNestedFlow::fieldWidgetsMoveOncePerPlacement()
{
    QFETCH(QVector<Level>, form);
    NestedForm nested(m_context, form);
    nested.show();
    MoveCounter counter;
    for (const auto &field : nested.fields())
        field->inputWidget()->installEventFilter(&counter);
    int moved = 0;
    for (const QSize &size : Sizes) {
        counter.moves.clear();
        nested.place(size);
        for (const auto &field : nested.fields()) {
            QWidget *widget = field->inputWidget();
            const int moves = counter.moves.value(widget);
            moved += moves;
            const QByteArray where = "field " + QByteArray::number(field->gpos()->evsub) + " at "
                + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + ": "
                + QByteArray::number(moves) + " moves";
            QVERIFY2(moves <= 1, where.constData());
            QVERIFY2(widget->geometry() == field->inputRect(), where.constData());
            QVERIFY2(field->pixelRect().contains(field->inputRect()), where.constData());
        }
    }
    // The sizes differ enough that the fields do move.
    QVERIFY(moved > 0);
}

KRS_TEST_MAIN(TstNestedFlow)
#include "tst_nestedflow.moc"
