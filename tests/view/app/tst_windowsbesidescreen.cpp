// Windows that the server places beside a form, as the demonstration does with its buttons
// "Liste" and "Baum": each must come onto the screen at the size its record asks for, the view
// must stay on the screen while it grows for them, what does not fit is reached by scrolling the
// window area, and a window can be widened by the splitter handle beside it. The records are the
// demonstration's own; the test's own X server, real pointer drags, screenshots in the build
// folder.
#include "krstest.h"

#include "demoscript.h"
#include "renderrecords.h"
#include "scrollbarpart.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"
#include "xvfbform.h"

#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/windows/contentwindowbase.h"
#include "view/windows/interactivewindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyle>

#include <algorithm>

namespace {

constexpr qint32 Form = 100;
constexpr qint32 List = 500;
constexpr qint32 Tree = 700;
constexpr qint32 ListButton = 25;
constexpr qint32 TreeButton = 27;

DemoScript demonstration()
{
    QString error;
    auto script = DemoScript::load(QStringLiteral(":/demo.script"), &error);
    if (!script)
        qFatal("%s", qPrintable(error));
    return *script;
}

// What the demonstration sends when the client's record arrives.
QList<QByteArray> answerTo(const DemoScript &script, const QByteArray &trigger)
{
    for (const DemoScript::Rule &rule : script.rules()) {
        if (rule.upload || !DemoScript::matches(rule, trigger))
            continue;
        QList<QByteArray> records;
        for (const DemoScript::Record &record : rule.records)
            records.append(DemoScript::build(record, trigger, 1));
        return records;
    }
    return QList<QByteArray>();
}

QByteArray programReply()
{
    return TestRecords::record('r', 2, 16);
}

QByteArray buttonPressed(qint32 evsub)
{
    QByteArray event = TestRecords::record('e', 2, 368);
    TestRecords::setField<qint32>(event, 8, Form);
    TestRecords::setField<qint32>(event, 12, evsub);
    event[16] = 3;
    event[18] = 11;
    return event;
}

QScrollArea *windowArea(NetworkAppViewDefault *view)
{
    return view->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
}

QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QString describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The content the window record sized, without the window's header and frame.
QWidget *contentOf(QWidget *window)
{
    auto *framed = qobject_cast<InteractiveWindow *>(window);
    return framed && framed->contentWindow() ? framed->contentWindow()->widget() : nullptr;
}

// Whether the window lies inside the screen and inside the part of the window area shown.
bool inSight(QWidget *window, QString *why)
{
    auto *view = qobject_cast<NetworkAppViewDefault *>(window->window());
    if (!view)
        return false;
    QScrollArea *area = windowArea(view);
    const QRect screen = view->screen()->availableGeometry();
    const QRect wanted = globalRect(window);
    const QRect shown = wanted & globalRect(area->viewport());
    // A window larger than the window area is in sight as far as the area shows.
    const QSize needed = wanted.size().boundedTo(area->viewport()->size());
    *why = QStringLiteral("window at %1, shown %2, screen %3").arg(describe(wanted), describe(shown), describe(screen));
    return screen.contains(shown) && shown.size() == needed;
}

// Whether the window comes into sight once the window area is scrolled to it.
bool reachable(QWidget *window, QString *why)
{
    auto *view = qobject_cast<NetworkAppViewDefault *>(window->window());
    if (!view)
        return false;
    windowArea(view)->ensureWidgetVisible(window, 0, 0);
    QApplication::processEvents();
    return inSight(window, why);
}

} // namespace

class TstWindowsBesideScreen : public QObject
{
    Q_OBJECT

private slots:
    void windowsBesideTheFormComeOntoTheScreen();
    void treeWidensByItsSplitter();
    void cleanupTestCase();

private:
    // Opens the demonstration's form at the screen's measure, its view in the middle of the
    // screen as the demonstration's window record puts it, and presses "Liste" and "Baum".
    bool openListAndTree(XvfbForm &form, double mmPerPixel);

    // Each stays open until the end: a program ended midway leaves windows to be deleted after
    // the login that made them.
    XvfbForm m_crowded{Form, QStringLiteral("windowsbeside")};
    XvfbForm m_roomy{Form, QStringLiteral("windowsbeside_room")};
};

bool TstWindowsBesideScreen::openListAndTree(XvfbForm &form, double mmPerPixel)
{
    DemoScript script = demonstration();
    // The program's view is already open: its own window record would make another.
    QList<QByteArray> records = answerTo(script, programReply());
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const QByteArray &record) {
                                     return TestRecords::groupOf(record) == 'w' && TestRecords::numberOf(record) == 1
                                            && TestRecords::field<qint32>(record, 48) == 0;
                                 }),
                  records.end());
    form.setMillimetresPerPixel(mmPerPixel);
    form.open(records);
    if (QTest::currentTestFailed())
        return false;
    QString reason;
    if (!form.openInput(XvfbForm::Input::Pointer, &reason)) {
        qWarning("%s", qPrintable(reason));
        return false;
    }
    NetworkAppViewDefault *view = form.view();
    QWidget *window = view->windows().value(Form);
    if (!QTest::qWaitFor([&] { return window->isVisible() && view->isVisible(); }, 30000))
        return false;
    const QRect screen = view->screen()->availableGeometry();
    view->move(screen.center() - QPoint(view->width() / 2, view->height() / 2));
    for (qint32 button : {ListButton, TreeButton})
        form.login()->session->sendRecords(answerTo(script, buttonPressed(button)));
    const bool shown = QTest::qWaitFor(
        [view] {
            QWidget *list = view->windows().value(List);
            QWidget *tree = view->windows().value(Tree);
            return list && tree && list->isVisible() && tree->isVisible();
        },
        30000);
    // The view grows for them and the splitters share the room out.
    QTest::qWait(1000);
    return shown;
}

void TstWindowsBesideScreen::windowsBesideTheFormComeOntoTheScreen()
{
    // At this measure the form, the list and the tree together are wider than the screen.
    XvfbForm &form = m_crowded;
    QVERIFY(openListAndTree(form, RenderRecords::Mm));
    NetworkAppViewDefault *view = form.view();
    GlobalContext *context = form.login()->context();
    QVERIFY(form.keepScreenshot(QStringLiteral("opened")));

    // The view stays on the screen.
    const QRect screen = view->screen()->availableGeometry();
    QVERIFY2(screen.contains(view->frameGeometry()),
             qPrintable(QStringLiteral("view at %1 on the screen %2")
                            .arg(describe(view->frameGeometry()), describe(screen))));

    // Too wide for the screen, the window area scrolls sideways; its height leaves room for that
    // scroll bar, so the windows need no vertical one, also with the view at its least height.
    QScrollArea *windows = windowArea(view);
    const QSize opened = view->size();
    view->resize(view->width(), view->minimumSizeHint().height());
    QTRY_VERIFY(windows->horizontalScrollBar()->isVisible());
    QTest::qWait(100);
    QVERIFY2(!windows->verticalScrollBar()->isVisible(),
             qPrintable(QStringLiteral("window area %1, its content %2")
                            .arg(describe(windows->viewport()->geometry()), describe(windows->widget()->geometry()))));
    view->resize(opened);

    // The tree came last: the window area shows it without the person looking for it.
    QString why;
    QTRY_VERIFY2_WITH_TIMEOUT(inSight(view->windows().value(Tree), &why), qPrintable(why), 10000);

    // The person takes the window area's scroll bar and drags it to its start: the form's
    // labels come into sight and stay there while the area settles again.
    {
        QScrollBar *bar = windows->horizontalScrollBar();
        QTRY_VERIFY(bar->isVisible() && bar->value() > 0);
        const QRect thumb = scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
        QVERIFY(thumb.isValid());
        XTestPointer &pointer = form.pointer();
        const QPoint start = bar->mapToGlobal(thumb.center());
        pointer.moveTo(start);
        QTest::qWait(100);
        pointer.press();
        for (int step = 1; step <= 6; ++step) {
            QTest::qWait(40);
            pointer.moveTo(start - QPoint(step * (thumb.left() + 20) / 6, 0));
        }
        QTest::qWait(100);
        pointer.release();
        QTRY_COMPARE(bar->value(), bar->minimum());
        QWidget *formContent = contentOf(view->windows().value(Form));
        QVERIFY(formContent);
        const auto labelsInSight = [&] {
            return globalRect(formContent).left() >= globalRect(windows->viewport()).left();
        };
        QVERIFY2(labelsInSight(), qPrintable(describe(globalRect(formContent))));
        // Changes of the area's range afterwards leave it where the person put it.
        const int range = bar->maximum();
        view->resize(view->width() - 40, view->height());
        QTRY_VERIFY(bar->maximum() > range);
        QApplication::processEvents();
        QVERIFY2(labelsInSight(), qPrintable(describe(globalRect(formContent))));
        QVERIFY(form.keepScreenshot(QStringLiteral("labels_reached")));
        view->resize(opened);
    }

    // Each window at least as large as its record asks, or as the window area allows.
    const QSize area = windowArea(view)->viewport()->size();
    const QList<QPair<qint32, QSizeF>> asked = {{Form, {180.0, 130.0}}, {List, {90.0, 40.0}}, {Tree, {60.0, 60.0}}};
    for (const auto &[number, mm] : asked) {
        QWidget *content = contentOf(view->windows().value(number));
        QVERIFY(content);
        const QSize wanted = context->mmToPixelSize(mm.width(), mm.height()).boundedTo(area);
        QVERIFY2(content->width() >= wanted.width() - 1 && content->height() >= wanted.height() - 1,
                 qPrintable(QStringLiteral("window %1: %2 x %3, its record asks %4 x %5")
                                .arg(number)
                                .arg(content->width())
                                .arg(content->height())
                                .arg(wanted.width())
                                .arg(wanted.height())));
    }

    // Every window can be brought into sight.
    for (qint32 number : {Form, List, Tree})
        QVERIFY2(reachable(view->windows().value(number), &why),
                 qPrintable(QString::number(number) + QLatin1Char(' ') + why));
    QVERIFY(form.keepScreenshot(QStringLiteral("all_reached")));

    // The windows scroll sideways whatever the view's width: the person narrows the view as a
    // drag of its corner does (this view has no frame band to drag), and it takes the width;
    // the screen beside it shows nothing of it any more.
    const QRect wide = view->frameGeometry();
    const QImage screenBefore = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    constexpr int Inwards = 300;
    view->resize(view->width() - Inwards, view->height());
    QTRY_VERIFY2_WITH_TIMEOUT(view->frameGeometry().width() <= wide.width() - Inwards / 2,
                              qPrintable(QStringLiteral("the view stayed %1 px wide (from %2)")
                                             .arg(view->frameGeometry().width())
                                             .arg(wide.width())),
                              10000);
    QTRY_VERIFY_WITH_TIMEOUT(windows->horizontalScrollBar()->isVisible(), 10000);
    QTest::qWait(300);
    const QImage screenAfter = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRect narrow = view->frameGeometry();
    const QRect left(narrow.right() + 5, narrow.top() + 5, wide.right() - narrow.right() - 10, narrow.height() - 10);
    int unchanged = 0;
    int looked = 0;
    for (int y = left.top(); y <= left.bottom(); y += 4) {
        for (int x = left.left(); x <= left.right(); x += 4) {
            ++looked;
            unchanged += screenAfter.pixel(x, y) == screenBefore.pixel(x, y) ? 1 : 0;
        }
    }
    QVERIFY(looked > 0);
    QVERIFY2(unchanged * 10 < looked, qPrintable(QStringLiteral("%1 of %2 pixels beside the view as before").arg(unchanged).arg(looked)));
    QVERIFY(form.keepScreenshot(QStringLiteral("narrowed")));
    view->hide();
}

void TstWindowsBesideScreen::treeWidensByItsSplitter()
{
    // At this measure the three fit on the screen with room to spare.
    XvfbForm &form = m_roomy;
    QVERIFY(openListAndTree(form, 0.5));
    NetworkAppViewDefault *view = form.view();
    QWidget *tree = view->windows().value(Tree);
    auto *splitter = qobject_cast<QSplitter *>(tree->parentWidget());
    QVERIFY(splitter);
    const int index = splitter->indexOf(tree);
    QVERIFY(index > 0);
    QSplitterHandle *handle = splitter->handle(index);
    QString why;
    QVERIFY2(reachable(handle, &why), qPrintable(why));
    QVERIFY2(reachable(tree, &why), qPrintable(why));
    const QRect screen = view->screen()->availableGeometry();
    QVERIFY2(screen.contains(view->frameGeometry()),
             qPrintable(QStringLiteral("view at %1 on the screen %2")
                            .arg(describe(view->frameGeometry()), describe(screen))));
    QVERIFY(form.keepScreenshot(QStringLiteral("opened")));
    const int before = tree->width();

    // A person drags the handle left of the tree further left.
    XTestPointer &pointer = form.pointer();
    const QPoint start = handle->mapToGlobal(handle->rect().center());
    constexpr int Drag = 60;
    pointer.moveTo(start);
    QTest::qWait(100);
    pointer.press();
    for (int step = 1; step <= 6; ++step) {
        QTest::qWait(40);
        pointer.moveTo(start - QPoint(step * Drag / 6, 0));
    }
    QTest::qWait(100);
    pointer.release();
    QTRY_VERIFY2_WITH_TIMEOUT(tree->width() >= before + Drag / 2,
                              qPrintable(QStringLiteral("the tree stayed %1 px wide (from %2)")
                                             .arg(tree->width())
                                             .arg(before)),
                              10000);
    QVERIFY2(inSight(tree, &why), qPrintable(why));
    QVERIFY(form.keepScreenshot(QStringLiteral("tree_widened")));
}

void TstWindowsBesideScreen::cleanupTestCase()
{
    m_roomy.close();
    m_crowded.close();
}

KRS_TEST_MAIN_XVFB(TstWindowsBesideScreen)

#include "tst_windowsbesidescreen.moc"
