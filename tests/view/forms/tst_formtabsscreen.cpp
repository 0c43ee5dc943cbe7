#include "krstest.h"

#include "contextfixture.h"
#include "screeninput.h"
#include "xvfbdisplay.h"

#include "records/zwqglayout.h"
#include "service/globalcontext.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "view/forms/innertablayout.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/tabbar.h"
#include "view/windows/tabbaritem.h"

#include <QApplication>
#include <QGuiApplication>
#include <QVBoxLayout>

#include <initializer_list>
#include <memory>

namespace {

std::unique_ptr<ZWQglayout> layout(qint32 layevnr, qint32 parent, quint8 kind, const QString &title = QString())
{
    auto record = std::make_unique<ZWQglayout>();
    record->setValue<quint8>(9, kind);
    record->setValue<quint8>(12, 1);
    record->setValue<qint32>(32, layevnr);
    record->setValue<qint32>(56, parent);
    record->setValue<double>(80, 60.0);
    record->setValue<double>(88, 20.0);
    record->setText(0, 0, title);
    return record;
}

// A window holding one form that takes layout records as a server sends them.
struct FormWindow
{
    explicit FormWindow(GlobalContext *context)
        : form(new FrameWidget(7, 1, context, 1, &window)) // owned by the window
    {
        auto *rows = new QVBoxLayout(&window); // owned by the window
        rows->addWidget(form);
    }

    // The message of the first record refused, empty when the form takes them all.
    QString take(std::initializer_list<std::unique_ptr<ZWQglayout>> records)
    {
        QString message;
        for (const auto &record : records) {
            if (!form->processIncomingData(record.get(), message))
                return message.isEmpty() ? QStringLiteral("refused") : message;
        }
        return QString();
    }

    QWidget window;
    FrameWidget *form;
};

} // namespace

// The tabs of a form on a real X server: a person clicks one, the keyboard walks on to the next
// and the space bar shows its page.
class TstFormTabsScreen : public QObject
{
    Q_OBJECT

private slots:
    void keyboardWalksTheTabs();
    void pageArrivingAfterThePaintKeepsItsTab();
};

void TstFormTabsScreen::keyboardWalksTheTabs()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the test's own X server");
    ScreenInput screen(QStringLiteral("formtabs_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    context->loadModels();
    FormWindow shown(context);
    QWidget &window = shown.window;
    FrameWidget *form = shown.form;
    const QString refused = shown.take({layout(1, 0, 3), layout(4, 1, 9), layout(41, 4, 11, QStringLiteral("Notizen")),
                                        layout(410, 41, 3), layout(42, 4, 11, QStringLiteral("Termin")),
                                        layout(420, 42, 3), layout(43, 4, 11, QStringLiteral("Adresse")),
                                        layout(430, 43, 3)});
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    window.resize(420, 240);
    QVERIFY(ScreenInput::showActive(&window));
    form->showContent();
    auto *tabs = dynamic_cast<InnerTabLayout *>(form->layoutElement(4)->innerLayout());
    QVERIFY(tabs);
    TabBarItem *notes = tabs->tabItemAt(0);
    TabBarItem *date = tabs->tabItemAt(1);
    QVERIFY(notes && date);
    // The form lays itself out once more after it is shown, moving the tabs on a loaded machine
    // after they first appear: the click waits until they stand still.
    const auto standsStill = [notes] {
        if (!notes->isVisible() || notes->width() <= 0)
            return false;
        const QRect before(notes->mapToGlobal(QPoint()), notes->size());
        QTest::qWait(300);
        return before == QRect(notes->mapToGlobal(QPoint()), notes->size());
    };
    QTRY_VERIFY_WITH_TIMEOUT(standsStill(), 30000);

    screen.clickAt(notes, notes->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(form->headerFocusManager()->currentElement(),
                              static_cast<FrameFocusInterface *>(notes), 30000);
    QVERIFY(screen.keyboard().tap("Tab"));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(date), 30000);
    QCOMPARE(tabs->currentIndex(), 0);
    // The tab's text part holds the focus frame.
    QCOMPARE(date->focusPart(), 0);
    QVERIFY(screen.keep(&window, QStringLiteral("second_tab_focused"), 200));
    QVERIFY(screen.keyboard().tap("space"));
    QTRY_COMPARE_WITH_TIMEOUT(tabs->currentIndex(), 1, 30000);
    QVERIFY(screen.keep(&window, QStringLiteral("second_page_shown"), 200));
    QVERIFY(screen.keyboard().tapWithShift("Tab"));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(notes), 30000);
}

// A busy server: the form is painted (its 500 ms without show-all ran out) between a tab page's
// announcement and its content. The page keeps its tab and the content goes onto it.
void TstFormTabsScreen::pageArrivingAfterThePaintKeepsItsTab()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the test's own X server");
    ScreenInput screen(QStringLiteral("formtabs_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    context->loadModels();
    FormWindow shown(context);
    QWidget &window = shown.window;
    FrameWidget *form = shown.form;
    QString refused = shown.take({layout(1, 0, 3), layout(4, 1, 9), layout(41, 4, 11, QStringLiteral("Notizen")),
                                  layout(410, 41, 3), layout(42, 4, 11, QStringLiteral("Termin"))});
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    window.resize(420, 240);
    QVERIFY(ScreenInput::showActive(&window));
    form->showContent();
    auto *tabs = dynamic_cast<InnerTabLayout *>(form->layoutElement(4)->innerLayout());
    QVERIFY(tabs);
    QTRY_VERIFY_WITH_TIMEOUT(tabs->tabItemAt(0) && tabs->tabItemAt(0)->isVisible(), 30000);

    refused = shown.take({layout(420, 42, 3), layout(43, 4, 11, QStringLiteral("Adresse")), layout(430, 43, 3)});
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    form->showContent();
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabContentNumber(42), 420);
    QCOMPARE(tabs->tabContentNumber(43), 430);
    QTRY_VERIFY_WITH_TIMEOUT(tabs->tabItemAt(2) && tabs->tabItemAt(2)->isVisible(), 30000);
    QVERIFY(screen.keep(&window, QStringLiteral("late_page_has_its_tab"), 200));
}

KRS_TEST_MAIN_XVFB(TstFormTabsScreen)
#include "tst_formtabsscreen.moc"
