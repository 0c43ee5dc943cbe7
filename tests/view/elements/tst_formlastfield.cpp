// The last field of a form, where Tab finds no field to go on to: the person types a date and
// presses Tab or Return, with real keys on the test's own X server. The value reaches the server
// without a click elsewhere, and the keyboard stays in the field.
#include "krstest.h"

#include "formfieldrecords.h"
#include "testrecords.h"
#include "xtestkeyboard.h"
#include "xvfbdisplay.h"
#include "xvfbform.h"

#include "view/elements/gfeld.h"
#include "view/elements/lineedit.h"
#include "view/forms/framewidget.h"

namespace {

constexpr qint32 Window = 62;
constexpr qint32 Layout = 1;
constexpr qint32 Name = 1;
constexpr qint32 Date = 2;

QList<QByteArray> formRecords()
{
    return FormFieldRecords::formWindow(Window, "Termin", 120.0, 60.0)
           + QList<QByteArray>{FormFieldRecords::verticalLayout(Window, Layout),
                               FormFieldRecords::field(Window, Layout, Name, "X20", "X20", "Name"),
                               FormFieldRecords::field(Window, Layout, Date, "D10", "V4", "Datum"),
                               FormFieldRecords::showAll()};
}

} // namespace

class TstFormLastField : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keyInTheLastFieldHandsInItsValue_data();
    void keyInTheLastFieldHandsInItsValue();

private:
    // Looks the element up anew at each call, by layout, record kind 11 and evsub. The cast gives
    // null for no element or one of another type, and initTestCase waits on that null before
    // anything uses the field.
    GFeld *field(qint32 evsub) const { return dynamic_cast<GFeld *>(m_form.element(Layout, 11, evsub)); }

    XvfbForm m_form{Window, QStringLiteral("formlastfield")};
};

void TstFormLastField::initTestCase()
{
    QString reason;
    if (!m_form.openInput(XvfbForm::Input::PointerAndKeys, &reason))
        QSKIP(qPrintable(reason));
    m_form.open(formRecords());
    // A failed check inside a helper returns from the helper alone, so the failure has to be asked
    // for here before the test goes on.
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(field(Date), 30000);
    m_form.activate();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(field(Date)->inputWidget()->isVisible(), 30000);
}

void TstFormLastField::cleanupTestCase()
{
    m_form.close();
}

void TstFormLastField::keyInTheLastFieldHandsInItsValue_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("sent");
    // Each row types another date, so the second is a real change to what the first left: 080519
    // is read as day 08, month 05, year 19 and sent as 08.05.2019.
    QTest::newRow("Tab") << QStringLiteral("070519") << QByteArray("Tab") << QByteArray("07.05.2019");
    QTest::newRow("Return") << QStringLiteral("080519") << QByteArray("Return") << QByteArray("08.05.2019");
}

void TstFormLastField::keyInTheLastFieldHandsInItsValue()
{
    QFETCH(QString, keys);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, sent);
    GFeld *date = field(Date);
    QWidget *input = date->inputWidget();
    QVERIFY(m_form.clickInto(input, input->rect().center()));
    // Selects what the former row left, 07.05.2019 at the second row, so that the typing replaces
    // it.
    QVERIFY(m_form.keyboard().tapWithControl("a"));
    QVERIFY(m_form.keyboard().type(keys));
    // The keys arrive through the X server, so their text is waited for. It is still the bare
    // digits, as the date is formed when the field hands it in.
    QTRY_COMPARE_WITH_TIMEOUT(date->lineEdit()->text(), keys, 30000);
    QTest::qWait(200);
    // Fetched and dropped: what the typing itself sent must not count among the events that the
    // key brings.
    m_form.newEvents();
    QVERIFY(m_form.keyboard().tap(key.constData()));
    const QByteArray expected = FormFieldRecords::fieldEvent(Window, Layout, Date, 2, sent);
    QList<QByteArray> events;
    QVERIFY2(m_form.collectEventsUntil(expected, &events), "the value did not reach the server");
    QCOMPARE(events.count(expected), 1);
    QVERIFY(input->hasFocus());
    // The field now shows the formed date too, no longer the six digits typed.
    QCOMPARE(date->inputText(), QString::fromLatin1(sent));
    QVERIFY(m_form.keepScreenshot(QStringLiteral("handed_in_by_") + QString::fromLatin1(key)));
}

KRS_TEST_MAIN_XVFB(TstFormLastField)
#include "tst_formlastfield.moc"
