// The main window's login page, its window menu, every page of the settings dialog and the
// profile dialog in the client's own design, on a real X server: every enabled text a person is
// to read stands out from its background (contrast of at least 4.5:1, measured on the screen),
// no caption is cut and no check box looks like a text field. Screenshots are kept.
#include "krstest.h"
#include "contextfixture.h"

#include "screeninput.h"
#include "screenshots.h"
#include "xvfbdisplay.h"

#include "controller/profiledata.h"
#include "service/logger.h"
#include "utilitys/interactionmodel.h"
#include "view/app/helpdialog.h"
#include "view/app/mainappwindow.h"
#include "view/app/profiledialog.h"
#include "view/app/settingsdialog.h"
#include "view/elements/gknopf.h"
#include "view/elements/styledbutton.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "view/forms/innerlayoutinterface.h"
#include "view/lists/menu.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/interactivewindowheader.h"
#include "view/windows/smartwindowstack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb colour)
{
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text in an area of the screen: the most frequent colour is the
// background, the text the colour furthest from it that covers a few pixels at least (a
// glyph's stems are drawn in the pen's own colour; smoothing only lies between).
double textContrast(const QImage &screen, const QRect &area)
{
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[screen.pixel(x, y) | 0xff000000u];
    }
    if (counts.empty())
        return 0.0;
    const auto background = std::max_element(counts.begin(), counts.end(),
                                              [](const auto &a, const auto &b) { return a.second < b.second; });
    double best = 1.0;
    for (const auto &entry : counts) {
        if (entry.second >= 3)
            best = std::max(best, contrast(entry.first, background->first));
    }
    return best;
}

QImage grabScreen(QWidget *window)
{
    QTest::qWait(150);
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen->grabWindow(0).toImage();
}

QRect onScreen(const QWidget *widget, const QRect &rect)
{
    return QRect(widget->mapToGlobal(rect.topLeft()), rect.size());
}

bool shows(const QWidget *widget)
{
    return widget->isVisible() && widget->isEnabled() && widget->width() > 0 && widget->height() > 0;
}

// Every enabled text of the window: where it is on the screen and what it says.
QList<QPair<QRect, QString>> textAreas(QWidget *window)
{
    QList<QPair<QRect, QString>> areas;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!shows(widget))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            if (!label->text().isEmpty())
                areas.append({onScreen(label, label->contentsRect()), label->text()});
        } else if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            if (!box->text().isEmpty())
                areas.append({onScreen(box, box->rect()), box->text()});
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (button->text().isEmpty())
                continue;
            QRect rect = button->rect();
            // The picture left of the caption is no text.
            if (!button->icon().isNull())
                rect.setLeft(rect.height());
            areas.append({onScreen(button, rect.adjusted(2, 2, -2, -2)), button->text()});
        } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
            if (!group->title().isEmpty())
                areas.append({onScreen(group, QRect(0, 0, group->width(), group->fontMetrics().height() + 2)),
                              group->title()});
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            areas.append({onScreen(combo, combo->rect().adjusted(2, 2, -combo->height(), -2)), combo->currentText()});
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            if (!edit->text().isEmpty() && !edit->isReadOnly())
                areas.append({onScreen(edit, edit->rect().adjusted(2, 2, -2, -2)), edit->text()});
        } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
            // Each row's text, right of its picture.
            for (int i = 0; i < list->count(); ++i) {
                const QRect row = list->visualItemRect(list->item(i));
                areas.append({onScreen(list->viewport(), row.adjusted(list->iconSize().width() + 10, 2, -2, -2)),
                              list->item(i)->text()});
            }
        } else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                areas.append({onScreen(tabs, tabs->tabRect(i).adjusted(3, 3, -3, -3)), tabs->tabText(i)});
        }
    }
    return areas;
}

void verifyReadable(QWidget *window, const QString &name)
{
    const QImage screen = grabScreen(window);
    QVERIFY(Screenshots::keep(window, name));
    for (const auto &area : textAreas(window)) {
        const double ratio = textContrast(screen, area.first);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: \"%2\" has a contrast of %3")
                                              .arg(name, area.second)
                                              .arg(ratio, 0, 'f', 2)));
    }
}

// No caption wider than its widget, no widget past its window's edge, no check box wider than
// it is high (a wide white box reads as a text field).
void verifyNothingCut(QWidget *window, const QString &name)
{
    const QRect inside = window->rect();
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible() || widget->isWindow())
            continue;
        const QString what = name + QStringLiteral(": ") + widget->objectName() + QLatin1Char(' ')
            + QString::fromLatin1(widget->metaObject()->className());
        // Only what lies in a scroll area may reach past the window.
        bool scrolled = false;
        for (QWidget *parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget())
            scrolled = scrolled || parent->objectName() == QLatin1String("qt_scrollarea_viewport");
        if (!scrolled) {
            const QRect rect(widget->mapTo(window, QPoint(0, 0)), widget->size());
            QVERIFY2(inside.contains(rect), qPrintable(what + QStringLiteral(" lies past the window's edge")));
        }
        if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            if (box->text().isEmpty())
                QVERIFY2(box->width() <= 2 * box->height(), qPrintable(what + QStringLiteral(" is a wide bar")));
        }
        const QFontMetrics metrics = widget->fontMetrics();
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            if (!label->wordWrap() && !label->text().isEmpty() && label->textFormat() != Qt::RichText) {
                for (const QString &line : label->text().split(QLatin1Char('\n')))
                    QVERIFY2(metrics.horizontalAdvance(line) <= label->contentsRect().width(),
                             qPrintable(what + QStringLiteral(" cuts \"") + line + QLatin1Char('"')));
            }
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (!button->text().isEmpty() && !qobject_cast<QCheckBox *>(widget))
                QVERIFY2(button->sizeHint().width() <= button->width(),
                         qPrintable(what + QStringLiteral(" cuts \"") + button->text() + QLatin1Char('"')));
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            QVERIFY2(combo->sizeHint().width() <= combo->width(),
                     qPrintable(what + QStringLiteral(" cuts \"") + combo->currentText() + QLatin1Char('"')));
        }
    }
}

// Captions side by side in one row keep at least a blank between them: "Breite in mm," and
// "in Pixeln" once ran together.
void verifyCaptionsApart(QWidget *window, const QString &name)
{
    QList<QLabel *> labels;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty() && !label->wordWrap())
            labels.append(label);
    }
    for (QLabel *left : labels) {
        const QRect leftRect(left->mapTo(window, QPoint(0, 0)), left->size());
        const int textEnd = leftRect.left() + left->contentsRect().left()
                            + left->fontMetrics().horizontalAdvance(left->text());
        for (QLabel *right : labels) {
            const QRect rightRect(right->mapTo(window, QPoint(0, 0)), right->size());
            if (right == left || rightRect.left() < leftRect.right() || rightRect.top() != leftRect.top())
                continue;
            QVERIFY2(textEnd + left->fontMetrics().horizontalAdvance(QLatin1Char(' ')) <= rightRect.left(),
                     qPrintable(QStringLiteral("%1: \"%2\" runs into \"%3\"").arg(name, left->text(), right->text())));
        }
    }
}

// Whether the message stands over its owner: its centre on the owner's frame.
bool standsOver(const QWidget *message, const QWidget *owner)
{
    return owner->frameGeometry().contains(message->frameGeometry().center());
}

// The whole box lies on the screen its owner stands on, none of it beyond an edge.
void verifyOnScreen(const QWidget *message, const QWidget *owner)
{
    const QScreen *screen = owner->screen();
    QVERIFY(screen);
    QVERIFY2(screen->geometry().contains(message->frameGeometry()),
             qPrintable(QStringLiteral("box %1,%2 %3x%4 on a screen of %5x%6")
                            .arg(message->frameGeometry().x()).arg(message->frameGeometry().y())
                            .arg(message->frameGeometry().width()).arg(message->frameGeometry().height())
                            .arg(screen->geometry().width()).arg(screen->geometry().height())));
}

// Every push button of the dialog is the program's own drawn button.
void verifyOwnButtons(QWidget *dialog)
{
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)
            || qobject_cast<QTabBar *>(button->parentWidget()))
            continue;
        QVERIFY2(qobject_cast<StyledButton *>(button), qPrintable(button->objectName()));
    }
}

// Whether the picture shows anything at all.
bool paintsSomething(const QIcon &icon)
{
    const QImage image = icon.pixmap(16, 16).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

// The context as the program starts it: the screen's measures, then the built-in design.
void startLikeTheProgram(GlobalContext *context)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QSizeF mm = screen->physicalSize();
    const QSize pixels = screen->geometry().size();
    ContextFixture::installHardwareInfo(context, mm.width() / pixels.width(), mm.height() / pixels.height(), mm.width());
    context->loadModels();
}

// The main window on its window stack, as the program's controller keeps it.
struct StackedMainWindow
{
    explicit StackedMainWindow(GlobalContext *context) : window(context, &stack) { stack.pushWindow(&window); }
    ~StackedMainWindow() { stack.removeWindow(&window, false); }

    SmartWindowStack stack;
    MainAppWindow window;
};

// The question "Wirklich beenden?" with the answers Ja (6) and Nein (7), opened over the window;
// null, with the reason, when the dialog refuses it.
InteractiveDialog *openQuestion(GlobalContext *context, MainAppWindow &window, QString &error)
{
    const InteractionModel::AnswerList yesNo{{QStringLiteral("Ja"), 6}, {QStringLiteral("Nein"), 7}};
    const InteractionModel model(QStringLiteral("Frage"), QStringLiteral("Wirklich beenden?"), yesNo, 6, 0, 0);
    auto *dialog = new InteractiveDialog(new FrameWidget(0, 0, context, 1), &window,
                                         &window); // owned by the window
    if (!dialog->processInteractionModel(model, error)) {
        delete dialog;
        return nullptr;
    }
    dialog->openDialog();
    return dialog;
}

// The built-in design in German, whose captions are the longest.
void germanSettings(QSettings &settings)
{
    settings.setValue(QStringLiteral("SYSTEM/english"), false);
}

} // namespace

class TstDialogsScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mainWindowAndItsMenu();
    void settingsDialogPages();
    void profileDialog();
    void mailButtonWithoutAMailProgram();
    void settingsMessageOpensOverTheSettings();
    void helpWithoutAProgramSaysSoUnderATitle();
    void closedMessageGivesTheKeysBack();
    void questionAnswersWithTheFocusedButton_data();
    void questionAnswersWithTheFocusedButton();
    void focusedAnswerInTheFocusColour();
    void loginButtonReadsOnceTheLoginIsComplete();
};

void TstDialogsScreen::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the test's own X server");
}

void TstDialogsScreen::mainWindowAndItsMenu()
{
    ContextFixture fixture(germanSettings);
    startLikeTheProgram(fixture.context());
    StackedMainWindow stacked(fixture.context());
    MainAppWindow &window = stacked.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);
    QVERIFY(Screenshots::keep(&window, QStringLiteral("dialogs_login_window")));
    // The client's title in the header fits the window at its first size.
    QCOMPARE(window.header()->titelText(), QStringLiteral("KRS Client für den Anwendungsserver"));
    QVERIFY(window.header()->titleFittingWidth() > 0);
    QVERIFY2(window.header()->width() >= window.header()->titleFittingWidth(),
             qPrintable(QStringLiteral("%1 < %2").arg(window.header()->width()).arg(window.header()->titleFittingWidth())));

    Menu *menu = window.header()->windowMenu();
    QVERIFY(menu);
    menu->popup(window.mapToGlobal(QPoint(10, 30)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QImage screen = grabScreen(menu);
    QVERIFY(Screenshots::keep(menu, QStringLiteral("dialogs_window_menu")));
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        QVERIFY2(paintsSomething(action->icon()), qPrintable(action->text() + QStringLiteral(" has no picture")));
        if (!action->isEnabled())
            continue;
        QRect rect = menu->actionGeometry(action);
        rect.setLeft(rect.left() + rect.height() + 4);
        const double ratio = textContrast(screen, onScreen(menu, rect));
        QVERIFY2(ratio >= 4.5, qPrintable(action->text() + QStringLiteral(" has a contrast of ") + QString::number(ratio)));
    }
    // The entry under the pointer stays readable on its highlight.
    QAction *hot = menu->actions().value(2);
    QVERIFY(hot && hot->isEnabled());
    menu->setActiveAction(hot);
    const QImage highlighted = grabScreen(menu);
    QVERIFY(Screenshots::keep(menu, QStringLiteral("dialogs_window_menu_highlighted")));
    QRect hotRect = menu->actionGeometry(hot);
    hotRect.setLeft(hotRect.left() + hotRect.height() + 4);
    const double hotRatio = textContrast(highlighted, onScreen(menu, hotRect));
    QVERIFY2(hotRatio >= 4.5, qPrintable(hot->text() + QStringLiteral(" has a contrast of ") + QString::number(hotRatio)));
    menu->hide();
}

void TstDialogsScreen::settingsDialogPages()
{
    ContextFixture fixture([](QSettings &settings) {
        settings.setValue(QStringLiteral("PROFILES/1/Name"), QStringLiteral("Produktion"));
        settings.setValue(QStringLiteral("PROFILES/1/Host"), QStringLiteral("appserver"));
        settings.setValue(QStringLiteral("PROFILES/1/Default"), true);
        settings.setValue(QStringLiteral("PROFILES/2/Name"), QStringLiteral("Test"));
        settings.setValue(QStringLiteral("CACHE/CacheAllowed"), true);
        germanSettings(settings);
    });
    startLikeTheProgram(fixture.context());
    SettingsDialog dialog(fixture.settings(), fixture.context(), true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList pages{QStringLiteral("profiles"), QStringLiteral("system"), QStringLiteral("screens")};
    for (int page = 0; page < pages.size(); ++page) {
        const bool turns = dialog.tabWidget()->currentIndex() != page;
        dialog.showTab(page);
        QVERIFY(!turns || Screenshots::waitForRepaint(&dialog));
        verifyReadable(&dialog, QStringLiteral("dialogs_settings_") + pages.at(page));
        verifyNothingCut(&dialog, pages.at(page));
        verifyCaptionsApart(&dialog, pages.at(page));
    }
    verifyOwnButtons(&dialog);
}

void TstDialogsScreen::profileDialog()
{
    ContextFixture fixture(germanSettings);
    startLikeTheProgram(fixture.context());
    ProfileData profile(1, QStringLiteral("Produktion"), QStringLiteral("anna"), QByteArray(), QStringLiteral("appserver"),
                        4711, true, true, false, true, 10000, QStringLiteral("firma"));
    ProfileDialog dialog(&profile, fixture.context(), nullptr);
    dialog.setWindowTitle(QStringLiteral("Profil Produktion bearbeiten"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    verifyReadable(&dialog, QStringLiteral("dialogs_profile"));
    verifyNothingCut(&dialog, QStringLiteral("profile"));
    verifyOwnButtons(&dialog);
}

// Where the desktop cannot open the mail link (no mail program set up; here a handler that has
// no such slot), the mail button once did nothing at all. The person is told where to send the
// log file by hand, readably, and Return closes the message.
void TstDialogsScreen::mailButtonWithoutAMailProgram()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    ContextFixture fixture(germanSettings);
    startLikeTheProgram(fixture.context());
    QObject noMailProgram;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &noMailProgram, "openMail");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); });
    HelpDialog help(fixture.context());
    help.selectTab(1);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    auto *mail = help.findChild<QAbstractButton *>(QStringLiteral("mailBtn"));
    QVERIFY(mail);
    screen.click(mail->mapToGlobal(mail->rect().center()), 100);
    QPointer<InteractiveDialog> message;
    QTRY_VERIFY_WITH_TIMEOUT((message = help.findChild<InteractiveDialog *>()) && message->isVisible(), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(message));
    QCOMPARE(message->issueTitle(), QStringLiteral("Mail senden"));
    QVERIFY2(message->messageText().contains(HelpDialog::supportAddress), qPrintable(message->messageText()));
    const QString logFile = QDir::toNativeSeparators(fixture.context()->getLogger()->logFilePath());
    QVERIFY2(message->messageText().contains(logFile), qPrintable(message->messageText()));
    QTest::qWait(200);
    verifyReadable(message, QStringLiteral("dialogs_mail_without_program"));
    verifyNothingCut(message, QStringLiteral("mail without program"));
    verifyOnScreen(message, &help);
    QVERIFY(screen.keyboard().tap("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(!message, 30000);
    QVERIFY(help.isVisible());
}

// A message of the settings dialog (here: the settings could not be saved) opens over the
// dialog the person works in, not over the main window that lies elsewhere on the screen.
void TstDialogsScreen::settingsMessageOpensOverTheSettings()
{
    ContextFixture fixture(germanSettings);
    startLikeTheProgram(fixture.context());
    StackedMainWindow stacked(fixture.context());
    MainAppWindow &window = stacked.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.move(0, 0);
    bool checked = false;
    QTimer::singleShot(0, this, [&] {
        const auto done = qScopeGuard([&] {
            if (auto *settings = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                settings->reject();
        });
        SettingsDialog *settings = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((settings = window.findChild<SettingsDialog *>()) && settings->isVisible(), 30000);
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        settings->move(QGuiApplication::primaryScreen()->availableGeometry().center() - settings->rect().center()
                       + QPoint(200, 100));
        QTest::qWait(100);
        emit settings->showIssue(InteractionModel(QStringLiteral("Einstellungen"), QStringLiteral("Nicht gespeichert."),
                                                  krsGlobals::Warning));
        InteractiveDialog *message = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((message = settings->findChild<InteractiveDialog *>()) && message->isVisible(), 30000);
        QVERIFY(QTest::qWaitForWindowExposed(message));
        QTest::qWait(200);
        QVERIFY(Screenshots::keep(message, QStringLiteral("dialogs_settings_message")));
        QVERIFY2(standsOver(message, settings),
                 qPrintable(QStringLiteral("message at %1,%2, settings at %3,%4")
                                .arg(message->x()).arg(message->y()).arg(settings->x()).arg(settings->y())));
        message->hideAndNotify();
        checked = true;
    });
    window.showSystemDialog();
    QVERIFY(checked);
}

// Before the login the main window's manual, tips and changes cannot be fetched: the box that
// says so has a title of its own, in the chosen language, and stands over the main window.
void TstDialogsScreen::helpWithoutAProgramSaysSoUnderATitle()
{
    ContextFixture fixture(germanSettings);
    startLikeTheProgram(fixture.context());
    StackedMainWindow stacked(fixture.context());
    MainAppWindow &window = stacked.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.move(300, 200);
    QTest::qWait(100);
    // As the program's controller does: the context's issues reach the main window.
    connect(fixture.context(), &GlobalContext::showIssue, &window, &MainAppWindow::showIssue);
    window.header()->buildWindowMenu(true);
    QAction *manual = nullptr;
    for (QAction *action : window.header()->windowMenu()->actions()) {
        if (action->text() == fixture.context()->tr(198))
            manual = action;
    }
    QVERIFY(manual);
    manual->trigger();
    InteractiveDialog *message = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((message = window.findChild<InteractiveDialog *>()) && message->isVisible(), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(message));
    QTest::qWait(200);
    verifyReadable(message, QStringLiteral("dialogs_help_without_program"));
    QCOMPARE(message->issueTitle(), fixture.context()->tr(201));
    QCOMPARE(message->issueTitle(), QStringLiteral("Online Dokumentation"));
    QVERIFY(message->messageText().startsWith(QStringLiteral("Bitte für die Online Dokumentation")));
    QVERIFY(standsOver(message, &window));
    verifyOnScreen(message, &window);
    message->hideAndNotify();
}

// A login error (here: a wrong password) closed with Return gives the keys back to the login
// page: a person types on without reaching for the mouse.
void TstDialogsScreen::closedMessageGivesTheKeysBack()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    ContextFixture fixture(germanSettings);
    startLikeTheProgram(fixture.context());
    StackedMainWindow stacked(fixture.context());
    MainAppWindow &window = stacked.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(ScreenInput::showActive(&window));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && QApplication::focusWidget()->window() == &window, 30000);
    // A window mostly past the screen's right edge: its box still lies wholly on the screen.
    const QRect screenArea = window.screen()->geometry();
    window.move(screenArea.right() - 80, screenArea.top() + 100);
    QTest::qWait(100);
    window.showMessage(QStringLiteral("Anmeldefehler"), QStringLiteral("Das Kennwort ist falsch."), krsGlobals::Warning);
    InteractiveDialog *message = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((message = window.findChild<InteractiveDialog *>()) && message->isVisible(), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(message));
    verifyOnScreen(message, &window);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == message, 30000);
    QVERIFY(screen.keyboard().tap("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<InteractiveDialog *>(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == &window, 30000);
    QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == &window);
}

void TstDialogsScreen::questionAnswersWithTheFocusedButton_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("expected");
    QTest::newRow("Return on the first answer") << QStringList{"Return"} << 6;
    QTest::newRow("Tab to the second, Return") << QStringList{"Tab", "Return"} << 7;
    QTest::newRow("Tab to the second, Space") << QStringList{"Tab", "space"} << 7;
}

// Return answers a question with the button that has the keyboard focus, as Space does: the
// first answer is no default that Return reaches wherever the focus is.
void TstDialogsScreen::questionAnswersWithTheFocusedButton()
{
    QFETCH(QStringList, keys);
    QFETCH(int, expected);
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    ContextFixture fixture(germanSettings);
    startLikeTheProgram(fixture.context());
    StackedMainWindow stacked(fixture.context());
    MainAppWindow &window = stacked.window;
    QVERIFY(ScreenInput::showActive(&window));
    QString error;
    InteractiveDialog *dialog = openQuestion(fixture.context(), window, error);
    QVERIFY2(dialog, qPrintable(error));
    QSignalSpy closed(dialog, &InteractiveDialog::closed);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == dialog, 30000);
    QTest::qWait(200);
    for (const QString &key : keys) {
        QVERIFY(screen.keyboard().tap(key.toLatin1().constData()));
        QTest::qWait(100);
    }
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
    QCOMPARE(dialog->chosenAnswer(), expected);
    delete dialog;
}

// The answer with the focus wears the design's focus frame in the design's focus colour as it
// stands. The frame is found as what changes on the screen when Tab moves the focus on to the
// next answer.
void TstDialogsScreen::focusedAnswerInTheFocusColour()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    ContextFixture fixture(germanSettings);
    startLikeTheProgram(fixture.context());
    StackedMainWindow stacked(fixture.context());
    MainAppWindow &window = stacked.window;
    QVERIFY(ScreenInput::showActive(&window));
    QString error;
    InteractiveDialog *dialog = openQuestion(fixture.context(), window, error);
    QVERIFY2(dialog, qPrintable(error));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == dialog, 30000);
    QTest::qWait(200);
    const QRect area(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
    const QImage onFirst = grabScreen(dialog).copy(area);
    QVERIFY(Screenshots::keep(dialog, QStringLiteral("dialogs_question_focused")));
    QVERIFY(screen.keyboard().tap("Tab"));
    QImage onSecond;
    QTRY_VERIFY_WITH_TIMEOUT((onSecond = grabScreen(dialog).copy(area)) != onFirst, 30000);
    // The changed pixels left of the middle of the change are the first answer's focus frame.
    QRect changed;
    for (int y = 0; y < onFirst.height(); ++y)
        for (int x = 0; x < onFirst.width(); ++x)
            if (onFirst.pixel(x, y) != onSecond.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    QVERIFY(changed.isValid());
    QRect frame;
    for (int y = changed.top(); y <= changed.bottom(); ++y)
        for (int x = changed.left(); x < changed.center().x(); ++x)
            if (onFirst.pixel(x, y) != onSecond.pixel(x, y))
                frame |= QRect(x, y, 1, 1);
    QVERIFY(frame.width() > 8 && frame.height() > 8);
    const auto commonest = [&onFirst](const QList<QPoint> &points) {
        std::map<QRgb, int> counts;
        for (const QPoint &point : points)
            if (onFirst.rect().contains(point))
                ++counts[onFirst.pixel(point) | 0xff000000u];
        return std::max_element(counts.begin(), counts.end(), [](const auto &a, const auto &b) {
                   return a.second < b.second;
               })->first;
    };
    QList<QPoint> inside;
    for (int y = frame.top(); y <= frame.bottom(); ++y)
        inside.append(QPoint(frame.left() + 5, y));
    const QColor button = QColor::fromRgb(commonest(inside));
    // The frame fades inwards from the button's edge: its outermost pixels lean to the focus
    // colour, not to the button's.
    const QColor focus = fixture.context()->colorModel().color(-121, -1);
    const QColor outermost = QColor::fromRgb(onFirst.pixel(frame.left(), frame.center().y()));
    const auto distance = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
    };
    QVERIFY2(distance(outermost, focus) < distance(outermost, button),
             qPrintable(outermost.name() + QStringLiteral(" for ") + focus.name() + QStringLiteral(" on ") + button.name()));
    delete dialog;
}

// The profile fills server and user; the person types the password: the login button, which
// then works, is drawn as usable, its caption as readable as the other buttons'.
void TstDialogsScreen::loginButtonReadsOnceTheLoginIsComplete()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    ContextFixture fixture([](QSettings &settings) {
        settings.setValue(QStringLiteral("PROFILES/1/Name"), QStringLiteral("Produktion"));
        settings.setValue(QStringLiteral("PROFILES/1/Host"), QStringLiteral("appserver"));
        settings.setValue(QStringLiteral("PROFILES/1/Port"), 4711);
        settings.setValue(QStringLiteral("PROFILES/1/Username"), QStringLiteral("anna"));
        settings.setValue(QStringLiteral("USER/LastSelectedProfile"), 1);
        germanSettings(settings);
    });
    startLikeTheProgram(fixture.context());
    StackedMainWindow stacked(fixture.context());
    MainAppWindow &window = stacked.window;
    QVERIFY(ScreenInput::showActive(&window));
    QTest::qWait(300);
    FrameWidget *page = window.loginPage();
    GLayout *row = page->layoutElement(21);
    QVERIFY(row);
    auto *login = dynamic_cast<GKnopf *>(row->findElement(FrameWidget::ButtonElement, 1));
    QVERIFY(login);
    QCOMPARE(int(login->state()), 3);
    QVERIFY(screen.keyboard().type(QStringLiteral("geheim")));
    QTRY_COMPARE_WITH_TIMEOUT(int(login->state()), 0, 30000);
    QTest::qWait(300);
    const QImage shot = grabScreen(&window);
    QVERIFY(Screenshots::keep(&window, QStringLiteral("dialogs_login_ready")));
    // The row's inner layout paints its buttons; the caption lies right of the picture.
    auto *painter = dynamic_cast<QWidget *>(row->innerLayout());
    QVERIFY(painter);
    QRect rect = login->pixelRect();
    rect.setLeft(rect.left() + rect.height());
    const double ratio = textContrast(shot, QRect(painter->mapToGlobal(rect.topLeft()), rect.size()).adjusted(2, 2, -2, -2));
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("Anmelden has a contrast of %1").arg(ratio, 0, 'f', 2)));
}

KRS_TEST_MAIN_XVFB(TstDialogsScreen)
#include "tst_dialogsscreen.moc"
