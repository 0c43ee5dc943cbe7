// A form whose one field is the only element that takes the focus, in the focus mode that wraps
// around: Tab and Shift+Tab come back to that field. With real keys on the test's own X server the
// person types a value and presses the key; the value reaches the server, and the field is entered
// anew, its text selected, as any field the keys move to.
#include "krstest.h"

#include "formfieldrecords.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xtestkeyboard.h"
#include "xvfbdisplay.h"
#include "xvfbform.h"

#include "model/krscon.h"
#include "service/globalcontext.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/elements/lineedit.h"
#include "view/forms/framewidget.h"
#include "view/windows/framefocusmanager.h"

using TestRecords::setField;

namespace {

constexpr qint32 Window = 64;
constexpr qint32 Layout = 1;
constexpr qint32 Name = 1;
constexpr qint32 Save = 2;
constexpr int FocusFlags = 10;
constexpr quint8 WrapAround = 3;

// g/2: a button of the form; in this focus mode buttons take no focus.
QByteArray saveButton()
{
    QByteArray bytes = TestRecords::record('g', 2, 784);
    bytes[14] = char(GKnopf::Caption | GKnopf::Frame);
    bytes[27] = 9;
    bytes[40 + 7] = 1;
    setField<qint32>(bytes, 40 + 8, Save);
    setField<qint32>(bytes, 40 + 12, Window);
    setField<qint32>(bytes, 40 + 16, Layout);
    TestRecords::setTextField(bytes, 240, 32, "Speichern");
    return bytes;
}

QList<QByteArray> formRecords()
{
    return FormFieldRecords::formWindow(Window, "Kunde", 120.0, 60.0)
           + QList<QByteArray>{FormFieldRecords::verticalLayout(Window, Layout),
                               FormFieldRecords::field(Window, Layout, Name, "X20", "X20", "Name"), saveButton(),
                               FormFieldRecords::showAll()};
}

} // namespace

class TstFormLoneField : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keyBackToTheOnlyFieldHandsInItsValue_data();
    void keyBackToTheOnlyFieldHandsInItsValue();

private:
    GFeld *field() const { return dynamic_cast<GFeld *>(m_form.element(Layout, 11, Name)); }

    XvfbForm m_form{Window, QStringLiteral("formlonefield")};
};

void TstFormLoneField::initTestCase()
{
    QString reason;
    if (!m_form.openInput(XvfbForm::Input::PointerAndKeys, &reason))
        QSKIP(qPrintable(reason));
    m_form.open(formRecords());
    if (QTest::currentTestFailed())
        return;
    GlobalContext *context = m_form.login()->context();
    KrsCon configuration(context->krsCon());
    configuration.setValue<quint8>(FocusFlags, WrapAround);
    m_form.login()->session->sendRecord(QByteArray(configuration.getPackage(), int(configuration.header().lenc)));
    QTRY_COMPARE_WITH_TIMEOUT(context->krsCon().focusMode(), int(WrapAround), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(field(), 30000);
    m_form.activate();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(field()->inputWidget()->isVisible(), 30000);
}

void TstFormLoneField::cleanupTestCase()
{
    m_form.close();
}

void TstFormLoneField::keyBackToTheOnlyFieldHandsInItsValue_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("shift");
    QTest::newRow("Tab") << QStringLiteral("Meier") << QByteArray("Tab") << false;
    QTest::newRow("Shift+Tab") << QStringLiteral("Kuhn") << QByteArray("Tab") << true;
}

void TstFormLoneField::keyBackToTheOnlyFieldHandsInItsValue()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, key);
    QFETCH(bool, shift);
    GFeld *name = field();
    LineEdit *input = name->lineEdit();
    QVERIFY(m_form.clickInto(input, input->rect().center()));
    QVERIFY(m_form.keyboard().tapWithControl("a"));
    QVERIFY(m_form.keyboard().type(typed));
    QTRY_COMPARE_WITH_TIMEOUT(input->text(), typed, 30000);
    m_form.newEvents();
    QVERIFY(shift ? m_form.keyboard().tapWithShift(key.constData()) : m_form.keyboard().tap(key.constData()));
    const QByteArray expected = FormFieldRecords::fieldEvent(Window, Layout, Name, 2, typed.toLatin1());
    QList<QByteArray> events;
    QVERIFY2(m_form.collectEventsUntil(expected, &events), "the value did not reach the server");
    QCOMPARE(events.count(expected), 1);
    // Entered anew: the keyboard in the field and its whole text selected, so that what the
    // person types next replaces it.
    QTRY_COMPARE_WITH_TIMEOUT(input->selectedText(), typed, 10000);
    QVERIFY(input->hasFocus());
    QCOMPARE(m_form.frame()->elementFocusManager()->currentElement(), static_cast<FrameFocusInterface *>(name));
    QVERIFY(m_form.keepScreenshot(QStringLiteral("back_by_") + (shift ? QStringLiteral("shift_tab")
                                                                    : QStringLiteral("tab"))));
}

KRS_TEST_MAIN_XVFB(TstFormLoneField)
#include "tst_formlonefield.moc"
