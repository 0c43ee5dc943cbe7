// A fresh form as a server sends it, typed into at once with real key events on the test's own
// X server: the window record comes first (it asks to be shown while it sits in no layout yet),
// its fields and the field the cursor starts in, then the arrangement record that puts the
// window into a layout, then show-all. The keyboard must be in that field, Tab must lead on
// through the form, and what the person types and presses must reach the server. A form the
// server moves into another layout keeps the keyboard it held, and takes none it did not hold.
#include "krstest.h"

#include "editrecords.h"
#include "formfieldrecords.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xtestkeyboard.h"
#include "xvfbdisplay.h"
#include "xvfbform.h"

#include "view/app/networkappviewdefault.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/elements/lineedit.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"

#include <QApplication>

using TestRecords::field;
using TestRecords::setField;

namespace {

constexpr qint32 FirstWindow = 70;
constexpr qint32 SecondWindow = 71;
constexpr qint32 Layout = 1;
constexpr qint32 Name = 1;
constexpr qint32 OkButton = 30;

enum class Order {
    FocusBeforeArrangement, // window, elements, focus, arrangement, show-all
    FocusWithoutArrangement, // window, elements, focus, show-all: the window is placed loosely
    FocusAfterShowAll, // window, arrangement, elements, show-all, focus: the demonstration's order
};

// g/2: a framed button with a caption; its source type 3 lets it take the keyboard focus.
QByteArray buttonRecord(qint32 window, qint32 evsub, const QByteArray &caption)
{
    QByteArray bytes = TestRecords::record('g', 2, 784);
    bytes[14] = char(GKnopf::Caption | GKnopf::Frame);
    bytes[27] = 3;
    bytes[40 + 7] = 1;
    setField<qint32>(bytes, 40 + 8, evsub);
    setField<qint32>(bytes, 40 + 12, window);
    setField<qint32>(bytes, 40 + 16, Layout);
    TestRecords::setTextField(bytes, 240, 32, caption);
    return bytes;
}

// g/12 of the window's field: with focus, only the cursor goes into it; else its new value.
QByteArray fieldText(qint32 window, qint32 evsub, bool focus, const QByteArray &content = QByteArray())
{
    QByteArray bytes = TestRecords::record('g', 12, 2328);
    bytes[8] = focus ? 2 : 0;
    setField<qint32>(bytes, 12, window);
    setField<qint32>(bytes, 16, Layout);
    setField<qint32>(bytes, 20, evsub);
    TestRecords::setTextField(bytes, 280, 2048, content);
    return bytes;
}

// A form with a name field and a button, as the window's records without the focus.
QList<QByteArray> formOf(qint32 window)
{
    return FormFieldRecords::formWindow(window, "Erfassung", 90.0, 40.0)
           + QList<QByteArray>{FormFieldRecords::verticalLayout(window, Layout),
                               FormFieldRecords::field(window, Layout, Name, "X20", "X20", "Name"),
                               buttonRecord(window, OkButton, "OK")};
}

QList<QByteArray> recordsInOrder(Order order)
{
    const QList<QByteArray> form = formOf(FirstWindow);
    const QByteArray focus = fieldText(FirstWindow, Name, true);
    const QByteArray arrangement = EditRecords::arrangement(1, 1, 1, 1, quint32(FirstWindow));
    switch (order) {
    case Order::FocusBeforeArrangement:
        return form + QList<QByteArray>{focus, arrangement, FormFieldRecords::showAll()};
    case Order::FocusWithoutArrangement:
        return form + QList<QByteArray>{focus, FormFieldRecords::showAll()};
    case Order::FocusAfterShowAll:
        return QList<QByteArray>{form.first(), arrangement} + form.mid(1)
               + QList<QByteArray>{FormFieldRecords::showAll(), focus};
    }
    return {};
}

bool isButtonPress(const QByteArray &event, qint32 window, qint32 evsub)
{
    return field<qint32>(event, 8) == window && field<qint32>(event, 12) == evsub && event.at(18) == 11;
}

GFeld *nameField(const XvfbForm &form, qint32 window)
{
    FrameWidget *frame = form.frame();
    if (!frame || frame->widgetId() != quint32(window)) {
        for (QWidget *other : form.view()->windows()) {
            if (auto *candidate = other->findChild<FrameWidget *>(); candidate && candidate->widgetId() == quint32(window))
                frame = candidate;
        }
    }
    GLayout *layout = frame ? frame->layoutElement(Layout) : nullptr;
    return layout ? dynamic_cast<GFeld *>(layout->findElement(11, Name)) : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Order)

class TstFormServerOrder : public QObject
{
    Q_OBJECT

private slots:
    void typingReachesTheServer_data();
    void typingReachesTheServer();
    void aMovedFormKeepsOnlyTheKeyboardItHeld();
};

void TstFormServerOrder::typingReachesTheServer_data()
{
    QTest::addColumn<Order>("order");
    QTest::newRow("focus before the arrangement") << Order::FocusBeforeArrangement;
    QTest::newRow("focus, no arrangement") << Order::FocusWithoutArrangement;
    QTest::newRow("focus after show-all") << Order::FocusAfterShowAll;
}

void TstFormServerOrder::typingReachesTheServer()
{
    QFETCH(Order, order);
    XvfbForm form(FirstWindow, QStringLiteral("formserverorder_") + QTest::currentDataTag());
    QString reason;
    if (!form.openInput(XvfbForm::Input::PointerAndKeys, &reason))
        QSKIP(qPrintable(reason));
    form.open(recordsInOrder(order));
    if (QTest::currentTestFailed())
        return;
    form.activate();
    if (QTest::currentTestFailed())
        return;
    GFeld *name = nameField(form, FirstWindow);
    QVERIFY(name);
    // The person sees the cursor in the field before typing.
    QTRY_VERIFY_WITH_TIMEOUT(name->lineEdit() && name->lineEdit()->hasFocus(), 30000);
    form.newEvents();

    QVERIFY(form.keyboard().type(QStringLiteral("Anna")));
    QVERIFY(form.waitForEvents(1));
    QCOMPARE(form.newEvents(), QList<QByteArray>{FormFieldRecords::fieldEvent(FirstWindow, Layout, Name, 6, "A")});
    QTRY_COMPARE_WITH_TIMEOUT(name->lineEdit()->text(), QStringLiteral("Anna"), 30000);
    QVERIFY(form.keepScreenshot(QStringLiteral("typed")));

    // Tab leaves the field for the form's button: the name goes to the server, which answers.
    QVERIFY(form.keyboard().tap("Tab"));
    QVERIFY(form.waitForEvents(1));
    QCOMPARE(form.newEvents(), QList<QByteArray>{FormFieldRecords::fieldEvent(FirstWindow, Layout, Name, 2, "Anna")});
    form.login()->session->sendRecord(fieldText(FirstWindow, Name, false, "Anna"));

    QVERIFY(form.keyboard().tap("space"));
    QVERIFY(form.waitForEvents(1));
    const QList<QByteArray> pressed = form.newEvents();
    QCOMPARE(pressed.size(), 1);
    QVERIFY(isButtonPress(pressed.first(), FirstWindow, OkButton));
    form.close();
}

// Two forms side by side; the person works in the second one. The server then builds its
// arrangement anew and puts both into another layout: the second form's field still has the
// keyboard, and the first form, whose field the server focused at the start, takes none.
void TstFormServerOrder::aMovedFormKeepsOnlyTheKeyboardItHeld()
{
    XvfbForm form(FirstWindow, QStringLiteral("formserverorder_moved"));
    QString reason;
    if (!form.openInput(XvfbForm::Input::PointerAndKeys, &reason))
        QSKIP(qPrintable(reason));
    form.open(formOf(FirstWindow) + QList<QByteArray>{fieldText(FirstWindow, Name, true)} + formOf(SecondWindow)
              + QList<QByteArray>{EditRecords::arrangement(1, 1, 1, 1, quint32(FirstWindow)),
                                  EditRecords::arrangement(0, 1, 0, 1, quint32(SecondWindow)),
                                  FormFieldRecords::showAll()});
    if (QTest::currentTestFailed())
        return;
    form.activate();
    if (QTest::currentTestFailed())
        return;
    GFeld *first = nameField(form, FirstWindow);
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(first->lineEdit() && first->lineEdit()->hasFocus(), 30000);
    GFeld *second = nameField(form, SecondWindow);
    QVERIFY(second && second->lineEdit());
    QVERIFY(form.clickInto(second->lineEdit(), second->lineEdit()->rect().center()));

    TestServerSession *session = form.login()->session;
    session->sendRecords({EditRecords::arrangement(2, 1, 0, 0, 0),
                          EditRecords::arrangement(1, 2, 2, 1, quint32(FirstWindow)),
                          EditRecords::arrangement(0, 2, 0, 1, quint32(SecondWindow)),
                          FormFieldRecords::showAll()});
    QTRY_VERIFY_WITH_TIMEOUT(second->lineEdit()->isVisible() && first->lineEdit()->isVisible()
                                 && second->lineEdit()->mapTo(second->lineEdit()->window(), QPoint()).y()
                                        > first->lineEdit()->mapTo(first->lineEdit()->window(), QPoint()).y(),
                             30000);
    QVERIFY(form.keepScreenshot(QStringLiteral("rearranged")));
    QTRY_VERIFY_WITH_TIMEOUT(second->lineEdit()->hasFocus(), 30000);
    QVERIFY(form.keyboard().type(QStringLiteral("Bea")));
    QTRY_COMPARE_WITH_TIMEOUT(second->lineEdit()->text(), QStringLiteral("Bea"), 30000);
    QCOMPARE(first->lineEdit()->text(), QString());
    form.close();
}

KRS_TEST_MAIN_XVFB(TstFormServerOrder)

#include "tst_formserverorder.moc"
