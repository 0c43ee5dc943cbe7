/*
 * Checks how a GLayout is built from a record, takes in elements and sub-layouts, places and
 * paints them, and lets go of them again. The tests largely share one path: LayoutFields become a
 * record, makeLayout corrects the size modes and applies the position, a FormContext is attached
 * where layouts belong to a form, elements are added, and reorderElements places them before
 * geometry or pixels are compared. The tests own layouts and elements through unique_ptr and hand
 * on plain pointers, so the order of declaration and the clearElements guards decide who goes
 * first. One GlobalContext, set up in initTestCase, serves the slots; its hardware record makes a
 * millimetre four pixels.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "formrecords.h"

#include "engine/dynamiczwstyle.h"
#include "records/bceeventtyp.h"
#include "records/bchcmd.h"
#include "utilitys/krsglobals.h"
#include "view/elements/gtlist.h"
#include "view/forms/formcontext.h"
#include "view/forms/glayout.h"
#include "view/forms/innerlinearlayout.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/layoutrecord.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>

#include <cstring>

#include <memory>
#include <vector>

using FormRecords::LayoutFields;

// Rows of the _data slots feed the slot of the same name; QtTest runs the slots in the order
// declared here, after initTestCase.
class TstGLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void kindsMakeTheirInnerLayout_data();
    void kindsMakeTheirInnerLayout();
    void sizeModesAreCorrected_data();
    void sizeModesAreCorrected();
    void nestedFormIsPainted();
    void formOfEveryLinearKind();
    void geometryUpdatesAreCoalesced();
    void focusManagerKnowsTheElements();
    void focusOrderReadsTheEnclosingLayouts();
    void layoutsGoInEitherOrder_data();
    void layoutsGoInEitherOrder();
    void removalWithoutInnerLayoutNamesTheLayout();
    void lastVisibleElement();
    void emptyLayoutHasNoLogicalSize();

private:
    // Returns a layout ready to take elements, but without a form context; a test that needs one
    // sets it before adding elements. result receives the answer of applyLayoutPosition when it is
    // not null.
    std::unique_ptr<GLayout> makeLayout(const LayoutFields &fields, int *result = nullptr);

    // Owns the context that m_context points to, so it has to live as long as the layouts and
    // elements of the tests.
    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
};

void TstGLayout::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, which needs the type registered before a spy
    // on sendEvent is made.
    qRegisterMetaType<bcallTyp>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    // The pixel sizes expected below rest on this record: 10 mm come out as 40 pixels in both
    // directions.
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
}

// Runs the two setup steps in the order the tests rely on: the size modes are corrected first,
// then the position is applied, which is where the inner layout kind is settled. The answer of
// checkSizeModes is dropped here, so sizeModesAreCorrected builds its layout directly instead.
std::unique_ptr<GLayout> TstGLayout::makeLayout(const LayoutFields &fields, int *result)
{
    auto layout = std::make_unique<GLayout>(FormRecords::layout(fields), m_context, 1);
    layout->checkSizeModes(nullptr);
    const int answer = layout->applyLayoutPosition();
    if (result)
        *result = answer;
    return layout;
}

// answer is what applyLayoutPosition returns, and typAfter is the kind left in the record
// afterwards. An empty innerName stands for an inner widget that has no object name, not for a
// missing inner layout.
void TstGLayout::kindsMakeTheirInnerLayout_data()
{
    QTest::addColumn<int>("typ");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("typAfter");
    QTest::addColumn<QString>("innerName");
    QTest::addColumn<bool>("relaysLaybr");

    QTest::newRow("HOR") << 1 << 0 << 1 << QStringLiteral("HOR layout 5") << true;
    QTest::newRow("HOZ") << 2 << 0 << 2 << QStringLiteral("HOZ layout 5") << false;
    QTest::newRow("VEZ") << 4 << 0 << 4 << QStringLiteral("VEZ layout 5") << false;
    QTest::newRow("TBH") << 9 << 0 << 9 << QStringLiteral("TAB layout 5") << false;
    QTest::newRow("TBV") << 10 << 0 << 10 << QStringLiteral("TAB layout 5") << false;
    QTest::newRow("GRI") << 13 << 0 << 13 << QStringLiteral("GRI layout 5") << false;
    QTest::newRow("GRA") << 14 << 0 << 14 << QStringLiteral("GRA layout 5") << false;
    QTest::newRow("VER") << 3 << 0 << 3 << QStringLiteral("VER layout 5") << true;
    QTest::newRow("ABS") << 5 << 0 << 5 << QString() << false;
    QTest::newRow("LIH") << 6 << 0 << 6 << QStringLiteral("LIH layout 5") << true;
    QTest::newRow("LIV") << 7 << 0 << 7 << QStringLiteral("LIV layout 5") << true;
    QTest::newRow("TBN") << 11 << 0 << 11 << QString() << false;
    QTest::newRow("TBE") << 12 << 0 << 12 << QString() << false;
    // Kinds 0, 8 and 200 are not known: the call answers 252 and the record is rewritten to 3. The
    // layout then behaves as VER, yet relaysLaybr stays false, unlike the genuine VER row, because
    // the relay depends on the kind as received.
    QTest::newRow("0 becomes VER") << 0 << 252 << 3 << QStringLiteral("VER layout 5") << false;
    QTest::newRow("8 becomes VER") << 8 << 252 << 3 << QStringLiteral("VER layout 5") << false;
    QTest::newRow("200 becomes VER") << 200 << 252 << 3 << QStringLiteral("VER layout 5") << false;
}

void TstGLayout::kindsMakeTheirInnerLayout()
{
    QFETCH(int, typ);
    QFETCH(int, answer);
    QFETCH(int, typAfter);
    QFETCH(QString, innerName);
    QFETCH(bool, relaysLaybr);

    LayoutFields fields;
    // The kind is one byte in the record; the largest value used, 200, still fits.
    fields.typ = quint8(typ);
    fields.layevnr = 5;
    // -1 is not among the expected answers, so a result that was not written would show.
    int result = -1;
    auto layout = makeLayout(fields, &result);
    QCOMPARE(result, answer);
    // Byte 9 of the record holds the kind, so this reads back whether it was corrected in place.
    QCOMPARE(int(layout->record().value<quint8>(9)), typAfter);
    QVERIFY(layout->innerLayout());
    QWidget *inner = layout->innerLayout()->layoutWidget();
    QCOMPARE(inner->objectName(), innerName);
    // Named after the kind as received.
    QCOMPARE(layout->objectName(),
             QStringLiteral("Glayout ") + krsGlobals::layoutTypeName(typ)
                 + QStringLiteral(" 5,500"));
    // After applyLayoutPosition the position block carries the layout's own number as evsub, here
    // layevnr 5.
    QCOMPARE(layout->gpos()->evsub, 5);
    QVERIFY(m_context->getStyle());
    // Compared by address: the scroll area has to use the very style object the context owns, not
    // an equal one. The cast is needed because QCOMPARE wants both sides of the same type.
    QCOMPARE(layout->scrollArea()->style(), static_cast<QStyle *>(m_context->getStyle()));
    // A linear layout's reduced font reaches the server only from the kinds that ask for it.
    QSignalSpy events(layout.get(), &GLayout::sendEvent);
    // An inner layout that is not linear gives a null cast, so nothing is emitted and the count
    // stays 0, which is what the data expects for those kinds.
    if (auto *linear = dynamic_cast<InnerLinearLayout *>(layout->innerLayout()))
        emit linear->sendLaybr(bcrlaybrTyp());
    QCOMPARE(events.count(), relaysLaybr ? 1 : 0);
}

// grox and groy are the size modes sent, answer the code returned by checkSizeModes, and the After
// columns what it leaves in the record. The message is filled for the two table kinds even when
// nothing is changed, as "TBH fitting" shows with answer 0.
void TstGLayout::sizeModesAreCorrected_data()
{
    QTest::addColumn<int>("typ");
    QTest::addColumn<int>("grox");
    QTest::addColumn<int>("groy");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("groxAfter");
    QTest::addColumn<int>("groyAfter");
    QTest::addColumn<QString>("message");

    // With no columns a HOZ layout cannot take its width from its content, so grox goes from 2 to
    // 1 while groy stays 0.
    QTest::newRow("HOZ without columns, content width")
        << 2 << 2 << 0 << 264 << 1 << 0
        << QStringLiteral(" BCG_LAY_TYP_HOZ. bcglayout.spalten = 0/ bcglayout.grox = BCG_LAY_GRO_WRC");
    // Both modes are replaced here, grox 2 by 3 and groy 0 by 1, and one answer, 264, covers both.
    QTest::newRow("TBH content width, manual height")
        << 9 << 2 << 0 << 264 << 3 << 1
        << QStringLiteral(" BCG_LAY_TYP_TBH. bcglayout.grox = BCG_LAY_GRO_WRC bcglayout.groy = BCG_LAY_GRO_MAN");
    QTest::newRow("TBH fitting") << 9 << 0 << 1 << 0 << 0 << 1 << QStringLiteral(" BCG_LAY_TYP_TBH.");
    QTest::newRow("VER untouched") << 3 << 2 << 2 << 0 << 2 << 2 << QString();
}

void TstGLayout::sizeModesAreCorrected()
{
    QFETCH(int, typ);
    QFETCH(int, grox);
    QFETCH(int, groy);
    QFETCH(int, answer);
    QFETCH(int, groxAfter);
    QFETCH(int, groyAfter);
    QFETCH(QString, message);

    LayoutFields fields;
    fields.typ = quint8(typ);
    fields.grox = quint8(grox);
    fields.groy = quint8(groy);
    // Built without makeLayout, which would already have corrected the modes and thrown the answer
    // and text away.
    GLayout layout(FormRecords::layout(fields), m_context, 1);
    QString text;
    QCOMPARE(layout.checkSizeModes(&text), answer);
    QCOMPARE(text, message);
    // Bytes 12 and 13 of the record are grox and groy; the correction is written there, so later
    // steps read the corrected modes.
    QCOMPARE(int(layout.record().value<quint8>(12)), groxAfter);
    QCOMPARE(int(layout.record().value<quint8>(13)), groyAfter);
}

// Follows a two-level form from records to pixels: first the millimetre positions in gpos, then
// the pixel rectangles, then the colours in the rendered image. A failure in one stage therefore
// tells which of the three went wrong.
void TstGLayout::nestedFormIsPainted()
{
    // A VER root holding a HOR row of two rectangles above a VER column of one, each sub-layout
    // framed by its own 1 mm distances; painted into an image as a window would show it.
    std::vector<std::unique_ptr<GRect>> rects;
    rects.push_back(FormRecords::rect(m_context, 10, 20, 10, QColor(200, 0, 0)));
    rects.push_back(FormRecords::rect(m_context, 11, 30, 10, QColor(0, 160, 0)));
    rects.push_back(FormRecords::rect(m_context, 12, 40, 15, QColor(0, 0, 200)));

    FormContext form;
    form.windowNumber = FormRecords::Window;
    LayoutFields rootFields;
    rootFields.typ = 3;
    rootFields.layevnr = 1;
    rootFields.grox = 1;
    rootFields.groy = 1;
    auto root = makeLayout(rootFields);
    // The form finds layouts by their layevnr, so the root is entered under 1, the number the
    // sub-layouts name as parlayevnr.
    form.layouts.insert(1, root.get());
    root->setFormContext(&form);

    std::vector<std::unique_ptr<GLayout>> subs;
    const quint8 kinds[2] = {1, 3};
    for (int i = 0; i < 2; ++i) {
        LayoutFields fields;
        fields.typ = kinds[i];
        fields.layevnr = 2 + i;
        fields.parlayevnr = 1;
        // abst[0] is the gap between elements side by side: with 1 mm the second rectangle starts
        // at 20 + 1 = 21 mm.
        fields.abst[0] = 1;
        fields.rand[0] = 2;
        fields.rand[1] = 2;
        subs.push_back(makeLayout(fields));
        form.layouts.insert(2 + i, subs.back().get());
        subs.back()->setFormContext(&form);
        QVERIFY(root->addElement(subs.back().get()));
    }
    QVERIFY(subs.at(0)->addElement(rects.at(0).get()));
    QVERIFY(subs.at(0)->addElement(rects.at(1).get()));
    QVERIFY(subs.at(1)->addElement(rects.at(2).get()));
    // Declared after root and subs, so it runs before either is destroyed and the root drops its
    // pointers to the sub-layouts while they are still valid.
    const auto forget = qScopeGuard([&root] { root->clearElements(); });

    // Nothing has a place until this call; it passes the room down from the root to the
    // sub-layouts and their elements.
    root->reorderElements(QSize(320, 240), 0, false);
    QCOMPARE(root->pixelRect().size(), QSize(320, 240));
    // The HOR row: 20 mm, then 1 mm and 30 mm; the sub-layout 2 mm from the root's edges.
    QCOMPARE(subs.at(0)->gpos()->x, 0.0);
    QCOMPARE(subs.at(0)->gpos()->y, 0.0);
    QCOMPARE(rects.at(0)->gpos()->x, 0.0);
    QCOMPARE(rects.at(1)->gpos()->x, 21.0);
    // The row is 20 + 1 + 30 = 51 mm wide and 10 mm high, which at four pixels per millimetre
    // gives 204 by 40.
    QCOMPARE(subs.at(0)->pixelRect().size(), QSize(51 * 4, 10 * 4));
    // The first row is 10 mm high and 2 mm are left below it, so the second sub-layout starts at
    // 12 mm, which is pixel 48.
    QCOMPARE(subs.at(1)->gpos()->y, 12.0);
    QCOMPARE(subs.at(1)->pixelRect().size(), QSize(40 * 4, 15 * 4));

    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    root->render(&image);
    const QString artefact =
        QCoreApplication::applicationDirPath() + QStringLiteral("/tst_glayout_nested_form.png");
    QVERIFY(image.save(artefact));
    // Each rectangle shows at its place in the window; the gaps stay empty.
    const QColor background = image.pixelColor(300, 200);
    QCOMPARE(image.pixelColor(10, 20), QColor(200, 0, 0));
    // The green rectangle starts at 21 mm = 84 pixels and is 120 wide, so 60 more is its middle.
    // The next two probes fall into gaps: x 82 lies between 80 and 84, y 44 between 40 and 48.
    QCOMPARE(image.pixelColor(84 + 60, 20), QColor(0, 160, 0));
    QCOMPARE(image.pixelColor(82, 20), background);
    QCOMPARE(image.pixelColor(80, 44), background);
    QCOMPARE(image.pixelColor(80, 48 + 30), QColor(0, 0, 200));
    // The blue rectangle is 40 mm = 160 pixels wide, so x 170 is just beyond its right edge.
    QCOMPARE(image.pixelColor(170, 48 + 30), background);
}

// Each sub-layout takes its place in kinds, colors and subs at the same index, while rects holds
// entries just for the kinds other than 6. That is why the checks walk rects with a counter of
// their own.
void TstGLayout::formOfEveryLinearKind()
{
    // A VER root holding one sub-layout of each linear kind, built from their records as the
    // server sends them: two active rectangles each, a table of two rows for LIH.
    const QVector<quint8> kinds = {1, 3, 5, 6, 7, 11, 12};
    const QVector<QColor> colors = {QColor(200, 0, 0), QColor(0, 150, 0), QColor(0, 0, 200),
                                    QColor(200, 120, 0), QColor(120, 0, 160), QColor(0, 140, 140),
                                    QColor(90, 90, 0)};
    // Elements and table rows are declared before the layouts, so they are destroyed after them.
    std::vector<std::unique_ptr<GRect>> rects;
    std::vector<std::unique_ptr<Gtlist>> rows;
    FormContext form;
    form.windowNumber = FormRecords::Window;
    LayoutFields rootFields;
    rootFields.typ = 3;
    rootFields.layevnr = 1;
    rootFields.grox = 1;
    rootFields.groy = 1;
    rootFields.abst[1] = 1;
    auto root = makeLayout(rootFields);
    form.layouts.insert(1, root.get());
    root->setFormContext(&form);
    std::vector<std::unique_ptr<GLayout>> subs;
    const auto forget = qScopeGuard([&root] { root->clearElements(); });
    for (int i = 0; i < kinds.size(); ++i) {
        LayoutFields fields;
        fields.typ = kinds.at(i);
        fields.layevnr = 10 + i;
        fields.parlayevnr = 1;
        // The two gaps differ on purpose: 1 mm sideways is 4 pixels and 0.5 mm downwards is 2, so
        // the later checks can tell which of them a kind applied.
        fields.abst[0] = 1;
        fields.abst[1] = 0.5;
        subs.push_back(makeLayout(fields));
        GLayout *sub = subs.back().get();
        form.layouts.insert(10 + i, sub);
        sub->setFormContext(&form);
        QVERIFY(root->addElement(sub));
        if (kinds.at(i) == 6) {
            for (int r = 0; r < 2; ++r) {
                // Zeroed first, so that fields not set below, such as the remaining cells, read as
                // 0.
                QByteArray bytes(Gtlist::RecordSize, '\0');
                bchcmd header;
                header.lenc = Gtlist::RecordSize;
                header.cmgr = 'g';
                header.cmd = 13;
                header.toBytes(bytes.data());
                bytes[Gtlist::CellCountByte] = 2;
                bytes[Gtlist::LineFlagsByte] = char(Gtlist::LinesBetween);
                // The first column is the same in both rows and the second differs, "Name" against
                // "Meier", so equal text widths later can come only from columns shared between
                // the rows.
                const QList<QByteArray> cells = {QByteArray("Nr"), r ? QByteArray("Meier") : QByteArray("Name")};
                for (int c = 0; c < 2; ++c) {
                    const int offset = Gtlist::FirstCell + Gtlist::CellSize * c;
                    // A cell begins with its text length in one byte and its text follows 5 bytes
                    // in; the text is not terminated, so the length has to match what is copied.
                    bytes[offset] = char(cells.at(c).size());
                    std::memcpy(bytes.data() + offset + 5, cells.at(c).constData(), size_t(cells.at(c).size()));
                }
                auto row = std::make_unique<Gtlist>(bytes.constData(), m_context, 1);
                // Rows are numbered 100 and 101, apart from the rectangles, whose numbers start at
                // 20.
                row->gpos()->evsub = 100 + r;
                row->gpos()->parevnr = FormRecords::Window;
                // The record is read before the position is applied, and both happen before the
                // layout gets the row.
                row->applyRecord();
                row->applyPosition();
                QVERIFY(sub->addElement(row.get()));
                // Moving the unique_ptr leaves the Gtlist where it is, so the pointer just given
                // to the layout stays valid.
                rows.push_back(std::move(row));
            }
            continue;
        }
        for (int k = 0; k < 2; ++k) {
            // Numbers follow the kind's index: HOR gets 20 and 21, VER 22 and 23, and so on. The
            // numbers 26 and 27 of the LIH index stay unused.
            rects.push_back(FormRecords::rect(m_context, 20 + 2 * i + k, 12, 4, colors.at(i), true));
            QVERIFY(sub->addElement(rects.back().get()));
        }
    }
    root->reorderElements(QSize(400, 400), 0, false);
    root->resize(400, 400);
    root->show();
    // Shown and exposed before rendering and clicking, so the widgets have their final geometry
    // and accept mouse events.
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));

    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    root->render(&image);
    QVERIFY(image.save(QCoreApplication::applicationDirPath()
                       + QStringLiteral("/tst_glayout_linear_kinds.png")));

    // Every rectangle shows where its layout placed it, the sub-layouts one below the other.
    int previousBottom = -1;
    size_t next = 0;
    for (int i = 0; i < kinds.size(); ++i) {
        GLayout *sub = subs.at(size_t(i)).get();
        // QRect::bottom() is top + height - 1, so a layout directly below the previous one has a
        // top one larger and passes. The start value -1 lets the first layout begin at 0.
        QVERIFY2(sub->geometry().top() >= previousBottom, qPrintable(QString::number(i)));
        previousBottom = sub->geometry().bottom();
        if (kinds.at(i) == 6)
            continue;
        QWidget *inner = sub->innerLayout()->layoutWidget();
        for (int k = 0; k < 2; ++k, ++next) {
            // pixelRect counts from the inner widget, while the image was taken from the root;
            // mapTo adds the offsets of the widgets between.
            const QPoint centre = inner->mapTo(root.get(), rects.at(next)->pixelRect().center());
            QCOMPARE(image.pixelColor(centre), colors.at(i));
        }
        // next has already moved past this pair, so the two rectangles just checked are at next -
        // 2 and next - 1.
        const QRect first = rects.at(next - 2)->pixelRect();
        const QRect second = rects.at(next - 1)->pixelRect();
        // HOR and LIV lay their elements side by side, the others one below the other. The extra 1
        // makes up for QRect::right() and bottom() naming the last pixel inside: a first rectangle
        // of 48 pixels from 0 ends at 47, and the second starts at 52.
        if (kinds.at(i) == 1 || kinds.at(i) == 7)
            QCOMPARE(second.left(), first.right() + 1 + 4); // 1 mm apart, side by side
        else
            QCOMPARE(second.top(), first.bottom() + 1 + 2); // 0.5 mm apart, one below the other
    }
    // The table rows share their columns.
    QCOMPARE(rows.at(0)->pixelRect().width(), rows.at(1)->pixelRect().width());
    QCOMPARE(rows.at(0)->textWidths(), rows.at(1)->textWidths());

    // A click on the second rectangle of the HOR row is reported by its layout.
    GLayout *row = subs.front().get();
    QSignalSpy events(row, &GLayout::sendEvent);
    QWidget *inner = row->innerLayout()->layoutWidget();
    // The click goes to the inner widget, whose coordinates pixelRect already uses, so no mapping
    // is needed here.
    QTest::mouseClick(inner, Qt::LeftButton, Qt::NoModifier, rects.at(1)->pixelRect().center());
    QCOMPARE(events.count(), 1);
    bceeventTyp event;
    // sendEvent carries a general byte buffer; only as many bytes as the event record has are
    // copied out of it.
    std::memcpy(&event, events.first().at(0).value<bcallTyp>().bytes, sizeof event);
    // 21 is the second rectangle of the first sub-layout, 20 + 2 * 0 + 1.
    QCOMPARE(event.evsub, 21);
    QCOMPARE(event.evnr, FormRecords::Window);
}

// The four rows cross two questions: which of the layouts is destroyed first, and whether a
// FormContext knows them.
void TstGLayout::layoutsGoInEitherOrder_data()
{
    QTest::addColumn<bool>("withContext");
    QTest::addColumn<bool>("parentFirst");

    QTest::newRow("sub-layout first") << false << false;
    QTest::newRow("parent first, the sub-layout its child widget") << false << true;
    QTest::newRow("sub-layout first, in a form") << true << false;
    QTest::newRow("parent first, in a form") << true << true;
}

void TstGLayout::layoutsGoInEitherOrder()
{
    QFETCH(bool, withContext);
    QFETCH(bool, parentFirst);

    // Declared before both layouts, which are destroyed with the element still in them; it has to
    // outlive them because they hold its plain pointer.
    auto element = FormRecords::rect(m_context, 30, 10, 5);
    FormContext form;
    form.windowNumber = FormRecords::Window;
    LayoutFields parentFields;
    parentFields.layevnr = 1;
    auto parent = makeLayout(parentFields);
    LayoutFields subFields;
    subFields.layevnr = 2;
    subFields.parlayevnr = 1;
    auto sub = makeLayout(subFields);
    if (withContext) {
        form.layouts.insert(1, parent.get());
        form.layouts.insert(2, sub.get());
        parent->setFormContext(&form);
        sub->setFormContext(&form);
    }
    QVERIFY(parent->addElement(sub.get()));
    QVERIFY(sub->addElement(element.get()));
    QCOMPARE(sub->parentLayout(), parent.get());
    if (parentFirst) {
        // Asked before the parent goes, since sub may point to a destroyed object afterwards.
        // Without a form the sub-layout can be a child widget, and Qt deletes child widgets with
        // their parent.
        const bool childWidget = sub->parentWidget() != nullptr && !withContext;
        parent.reset();
        if (childWidget)
            sub.release(); // released with its parent widget
        // In the case where sub was not released it is still alive, and the destroyed parent must
        // have cleared its parentLayout pointer.
        QVERIFY(!sub || !sub->parentLayout());
        sub.reset();
    } else {
        sub.reset();
        // A sub-layout that goes first signs itself off both from the parent's inner layout and
        // from the form, so neither is left with a dangling pointer.
        QCOMPARE(parent->innerLayout()->elementCount(false), 0);
        QVERIFY(!form.layouts.contains(2));
        parent.reset();
    }
    // The form forgets both layouts as they go.
    QVERIFY(form.layouts.isEmpty());
}

// Walks the focus manager through arrival, click and removal. Elements reach it through the form
// context, so elementFocusManager is set before the layouts get the form.
void TstGLayout::focusManagerKnowsTheElements()
{
    auto first = FormRecords::rect(m_context, 30, 10, 5, Qt::red, true);
    auto second = FormRecords::rect(m_context, 31, 10, 5, Qt::blue, true);
    FrameFocusManager focus(m_context, nullptr);
    FormContext form;
    form.windowNumber = FormRecords::Window;
    form.elementFocusManager = &focus;
    LayoutFields rootFields;
    rootFields.layevnr = 1;
    auto root = makeLayout(rootFields);
    form.layouts.insert(1, root.get());
    root->setFormContext(&form);
    LayoutFields subFields;
    subFields.layevnr = 2;
    subFields.parlayevnr = 1;
    auto sub = makeLayout(subFields);
    form.layouts.insert(2, sub.get());
    sub->setFormContext(&form);
    const auto forget = qScopeGuard([&root] { root->clearElements(); });
    QVERIFY(root->addElement(sub.get()));
    QVERIFY(sub->addElement(first.get()));
    QVERIFY(sub->addElement(second.get()));
    // The manager files the sub-layout under its layevnr. The count below is 2 and not more,
    // because just the two active rectangles count as elements.
    QCOMPARE(focus.layout(2), sub->innerFocusResponsible());
    QCOMPARE(focus.elementCount(), 2);

    root->reorderElements(QSize(200, 200), 0, false);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    QWidget *inner = sub->innerLayout()->layoutWidget();
    QTest::mouseClick(inner, Qt::LeftButton, Qt::NoModifier, second->pixelRect().center());
    QCOMPARE(focus.currentElement(), static_cast<FrameFocusInterface *>(second.get()));

    // 4 is the kind of a rectangle and 31 its number. It holds the focus at this moment, so the
    // manager must also give up its current element and not keep pointing to one taken out.
    QVERIFY(sub->removeElement(4, 31, nullptr));
    QCOMPARE(focus.elementCount(), 1);
    QVERIFY(focus.currentElement() != static_cast<FrameFocusInterface *>(second.get()));
    // Removing the sub-layout drops it and its elements from the manager.
    QVERIFY(root->removeElement(9, 2, nullptr));
    QVERIFY(!focus.layout(2));
    QVERIFY(!form.layouts.contains(2));
}

// An element low in an upper layout comes before one at the top of a lower layout: the focus
// order adds the enclosing layouts' positions, which it finds through the element.
void TstGLayout::focusOrderReadsTheEnclosingLayouts()
{
    // Not active; it is there to push upperSecond further down within the upper layout.
    auto upperFirst = FormRecords::rect(m_context, 40, 10, 10, Qt::red);
    auto upperSecond = FormRecords::rect(m_context, 41, 10, 10, Qt::green, true);
    auto lower = FormRecords::rect(m_context, 42, 10, 10, Qt::blue, true);
    FormContext form;
    form.windowNumber = FormRecords::Window;
    LayoutFields rootFields;
    rootFields.typ = 3;
    rootFields.layevnr = 1;
    auto root = makeLayout(rootFields);
    form.layouts.insert(1, root.get());
    root->setFormContext(&form);
    std::vector<std::unique_ptr<GLayout>> subs;
    for (int i = 0; i < 2; ++i) {
        LayoutFields fields;
        fields.typ = 3;
        fields.layevnr = 2 + i;
        fields.parlayevnr = 1;
        subs.push_back(makeLayout(fields));
        form.layouts.insert(2 + i, subs.back().get());
        subs.back()->setFormContext(&form);
        QVERIFY(root->addElement(subs.back().get()));
    }
    const auto forget = qScopeGuard([&root] { root->clearElements(); });
    QVERIFY(subs.at(0)->addElement(upperFirst.get()));
    QVERIFY(subs.at(0)->addElement(upperSecond.get()));
    QVERIFY(subs.at(1)->addElement(lower.get()));
    root->reorderElements(QSize(200, 200), 0, false);

    QCOMPARE(upperSecond->layoutElement(), static_cast<GElement *>(subs.at(0).get()));
    QCOMPARE(subs.at(1)->layoutElement(), static_cast<GElement *>(root.get()));
    // Establishes the case: by their own y alone the lower element would come first, so the next
    // two checks pass only if the layouts' positions are added.
    QVERIFY(lower->gpos()->y < upperSecond->gpos()->y);
    QVERIFY(FrameFocusManager::comesBefore(upperSecond.get(), lower.get()));
    // The reverse is asked as well, since an order that answered true both ways would satisfy the
    // first check.
    QVERIFY(!FrameFocusManager::comesBefore(lower.get(), upperSecond.get()));
    QCOMPARE(subs.at(0)->innerLayoutType(), 3);

    // An element taken out no longer names its layout.
    QVERIFY(subs.at(1)->removeElement(4, 42, nullptr));
    QCOMPARE(lower->layoutElement(), static_cast<GElement *>(nullptr));
}

// Calls are collected into one signal sent later from the event loop, and a further call after
// that signal starts a new round.
void TstGLayout::geometryUpdatesAreCoalesced()
{
    LayoutFields fields;
    fields.typ = 3;
    fields.layevnr = 3;
    auto layout = makeLayout(fields);
    QSignalSpy updates(layout.get(), &GLayout::notifyGeometryUpdated);
    // A layout without input fields has nothing to report.
    layout->processNotifyGeometryUpdated();
    QCoreApplication::processEvents();
    QCOMPARE(updates.count(), 0);

    // From here on the layout has something to report; the same call before was ignored.
    layout->markHasWidgets();
    for (int i = 0; i < 100; ++i)
        layout->processNotifyGeometryUpdated();
    // Still 0 directly after the calls, which shows that the signal is not emitted from inside
    // them.
    QCOMPARE(updates.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 1, 30000);
    QCoreApplication::processEvents();
    // The second look after more events makes sure the other 99 calls do not follow one by one.
    QCOMPARE(updates.count(), 1);
    layout->processNotifyGeometryUpdated();
    QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 2, 30000);
}

// Both calls refuse: the removal answers false and writes kind, number, layout and window to the
// log, and adding a rectangle answers false too.
void TstGLayout::removalWithoutInnerLayoutNamesTheLayout()
{
    // A tab host holds layouts only: a removal of anything else names the layout.
    LayoutFields fields;
    fields.typ = 9;
    fields.layevnr = 6;
    fields.groy = 1;
    auto layout = makeLayout(fields);
    QVERIFY(layout->innerLayout());
    QString log;
    QVERIFY(!layout->removeElement('B', 3, &log));
    // The kind is logged as a character, here B, and 500 is the window number the test records
    // carry. Only the end is compared, which leaves the start of the log line free.
    QVERIFY(log.endsWith(QStringLiteral(" cmd = B, evsub = 3, glayout.layevnr = 6, wwin.evnr = 500")));
    auto rect = FormRecords::rect(m_context, 10, 5, 5);
    QVERIFY(!layout->addElement(rect.get()));
}

// Three rectangles of 10 mm stand at 0, 10 and 20 mm. A view of 15 mm ends inside the second, so
// the answer is number 11, while one of 30 mm shows the whole content and the answer is false.
void TstGLayout::lastVisibleElement()
{
    std::vector<std::unique_ptr<GRect>> rects;
    for (int i = 0; i < 3; ++i)
        rects.push_back(FormRecords::rect(m_context, 10 + i, 10, 10));
    LayoutFields fields;
    fields.typ = 3;
    auto layout = makeLayout(fields);
    for (auto &rect : rects)
        layout->addElement(rect.get());
    layout->reorderElements(QSize(100, 400), 0, false);
    quint8 type = 0;
    qint32 evsub = 0;
    // Starts at a value that is no layout number here; the call needs somewhere to write it, but
    // the test does not compare it.
    qint32 parlayevnr = -1;
    // The whole layout is visible down to its bottom.
    QVERIFY(!layout->findLastVisibleElement(0, 30, &type, &evsub, &parlayevnr));
    QVERIFY(layout->findLastVisibleElement(0, 15, &type, &evsub, &parlayevnr));
    QCOMPARE(int(type), 4);
    QCOMPARE(evsub, 11);
}

// An empty layout that fills its room answers its content's size to the flow it stands in.
void TstGLayout::emptyLayoutHasNoLogicalSize()
{
    LayoutFields fields;
    fields.grox = 1;
    fields.groy = 1;
    auto layout = makeLayout(fields);
    layout->reorderElements(QSize(200, 100), 0, false);
    QCOMPARE(layout->pixelRect().size(), QSize(200, 100));
    // Both start at -1, so a 0 afterwards was really written by logicalSize.
    double width = -1.0;
    double height = -1.0;
    layout->logicalSize(&width, &height, 1);
    QCOMPARE(width, 0.0);
    QCOMPARE(height, 0.0);
}

KRS_TEST_MAIN(TstGLayout)

#include "tst_glayout.moc"
