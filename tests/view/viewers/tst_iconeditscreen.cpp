// The icon editor as a person uses it, on the test's own X server: the server opens an icon,
// the person takes a colour from the custom colours, draws a line, a rectangle and a fill with
// the mouse, undoes and redoes them with the panel's buttons, and the server has the icon saved:
// the upload and the modified state reach it. Screenshots beside the test program.
#include "krstest.h"

#include "contextfixture.h"
#include "renderrecords.h"
#include "screeninput.h"
#include "scrollbarpart.h"
#include "testrecords.h"
#include "testserverfiles.h"
#include "testservericons.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "engine/networkapp.h"
#include "model/iconcontainer.h"
#include "service/globalcontext.h"
#include "utilitys/readablecolor.h"
#include "view/app/networkappviewdefault.h"
#include "view/elements/styledbutton.h"
#include "view/viewers/colorbtn.h"
#include "view/viewers/colorwidget.h"
#include "view/viewers/drawwidget.h"
#include "view/viewers/functionswidget.h"
#include "view/viewers/iconedit.h"
#include "view/viewers/paintsettings.h"
#include "view/viewers/toolarea.h"
#include "view/viewers/toolwidget.h"
#include "view/viewers/zoompanel.h"
#include "view/elements/gfeld.h"
#include "view/forms/framewidget.h"
#include "view/windows/interactivedialog.h"

#include <QApplication>
#include <QHash>
#include <QBuffer>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using TestRecords::field;
using TestRecords::setField;
using TestRecords::setTextField;

constexpr quint32 IconWindow = 80;
constexpr int CustomSlot = 3;
const QColor Custom(20, 120, 220);

QByteArray screenEditRecord(quint8 function, quint32 evnr = IconWindow)
{
    QByteArray record = TestRecords::record('f', 14, 3400);
    setTextField(record, 32, 32, "bild.png");
    setTextField(record, 64, 256, "ikonen/bild.png");
    const QByteArray window = TestRecords::window(evnr, 14, 0x03, 0x04, "Ikone", {});
    record.replace(320, 3080, window.mid(48, 3080));
    setField<double>(record, 320 + 40, 260.0);
    setField<double>(record, 320 + 48, 190.0);
    record[320 + 5] = char(function);
    return record;
}

QByteArray screenChunk(const QByteArray &bytes, quint32 evnr = IconWindow)
{
    QByteArray record = TestRecords::record('s', 8, 20 + bytes.size());
    setField<quint32>(record, 8, evnr);
    record[18] = 1;
    record[19] = 5;
    record.replace(20, bytes.size(), bytes);
    return record;
}

// The ink of the server's icons: no other picture of the editor has it.
const QColor IconInk(0, 130, 70);

// The icons the editor's panels show, as the server has them: a small picture for each.
const QStringList &panelIconNames()
{
    static const QStringList names = {"pen", "rubber", "line", "fill", "rect", "arc", "text",
                                      "undo", "redo", "markieren", "rotate_minus", "rotate_plus",
                                      "mirror_hor", "mirror_ver", "ausschneiden", "kopieren", "einfuegen",
                                      "colorpicker", "colorpicker_bereich"};
    return names;
}

QByteArray panelIcon(const QString &name)
{
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(IconInk, 4, Qt::SolidLine, Qt::RoundCap));
    QPainterPath path;
    if (name == "pen" || name == "line" || name.startsWith("colorpicker")) {
        path.moveTo(6, 26);
        path.lineTo(26, 6);
        if (name != "line")
            path.addEllipse(QPointF(24, 8), 3, 3);
    } else if (name == "rubber" || name == "fill") {
        path.addRoundedRect(6, 10, 20, 14, 4, 4);
    } else if (name == "rect" || name == "markieren" || name == "einfuegen") {
        path.addRect(5, 7, 22, 18);
    } else if (name == "arc") {
        path.addEllipse(5, 8, 22, 16);
    } else if (name == "text") {
        path.moveTo(6, 26);
        path.lineTo(16, 5);
        path.lineTo(26, 26);
        path.moveTo(10, 18);
        path.lineTo(22, 18);
    } else if (name == "kopieren") {
        path.addRect(4, 4, 16, 16);
        path.addRect(12, 12, 16, 16);
    } else if (name.startsWith("mirror")) {
        path.addPolygon(QPolygonF({QPointF(4, 26), QPointF(14, 6), QPointF(14, 26), QPointF(4, 26)}));
        path.addPolygon(QPolygonF({QPointF(28, 26), QPointF(18, 6), QPointF(18, 26), QPointF(28, 26)}));
    } else if (name == "ausschneiden") {
        path.addEllipse(QPointF(9, 23), 4, 4);
        path.addEllipse(QPointF(23, 23), 4, 4);
        path.moveTo(11, 20);
        path.lineTo(24, 4);
        path.moveTo(21, 20);
        path.lineTo(8, 4);
    } else {
        // undo, redo and the rotations: a bent arrow.
        const bool right = name == "redo" || name == "rotate_plus";
        path.moveTo(right ? 8 : 24, 24);
        path.arcTo(6, 8, 20, 20, right ? 180.0 : 0.0, right ? -150.0 : 150.0);
        path.moveTo(right ? 22 : 10, 6);
        path.lineTo(right ? 26 : 6, 12);
        path.lineTo(right ? 19 : 13, 14);
    }
    painter.drawPath(path);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    return bytes;
}

// How many pixels of the widget as the screen shows it are near the icons' ink.
int inkSeen(QWidget *widget)
{
    const QPoint corner = widget->mapToGlobal(QPoint(0, 0));
    const QImage shown = widget->screen()->grabWindow(0, corner.x(), corner.y(), widget->width(), widget->height()).toImage();
    int count = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            count += std::abs(c.red() - IconInk.red()) + std::abs(c.green() - IconInk.green())
                             + std::abs(c.blue() - IconInk.blue())
                         < 60;
        }
    }
    return count;
}

// Whether the screen shows a plus in the widget: a dark bar across three quarters of it and one
// down three fifths of it, crossing each other. The question mark of a missing picture, with
// the menu marker over it, has no bar that long across.
bool showsAPlus(QWidget *widget)
{
    const QPoint corner = widget->mapToGlobal(QPoint(0, 0));
    const QImage shown = widget->screen()->grabWindow(0, corner.x(), corner.y(), widget->width(), widget->height()).toImage();
    const auto dark = [&shown](int x, int y) { return qGray(shown.pixel(x, y)) < 110; };
    // The longest dark run of each row (across) or column (down): its length, line and span.
    struct Bar
    {
        int length = 0;
        int line = 0;
        int from = 0;
    };
    const auto longestBar = [&](bool across) {
        Bar best;
        const int lines = across ? shown.height() : shown.width();
        const int length = across ? shown.width() : shown.height();
        for (int line = 0; line < lines; ++line) {
            int run = 0;
            for (int i = 0; i < length; ++i) {
                run = (across ? dark(i, line) : dark(line, i)) ? run + 1 : 0;
                if (run > best.length)
                    best = {run, line, i + 1 - run};
            }
        }
        return best;
    };
    const Bar across = longestBar(true);
    const Bar down = longestBar(false);
    return across.length * 4 >= 3 * shown.width() && down.length * 5 >= 3 * shown.height()
        && down.line >= across.from && down.line < across.from + across.length && across.line >= down.from
        && across.line < down.from + down.length;
}

// The panel buttons a person presses, tools and functions, with their icons from the server.
QList<StyledButton *> iconButtons(IconEdit *editor)
{
    QList<StyledButton *> buttons;
    for (int tool = PaintSettings::Pen; tool <= PaintSettings::Text; ++tool) {
        if (StyledButton *button = editor->toolArea()->toolWidget()->toolButton(tool))
            buttons.append(button);
    }
    FunctionsWidget *panel = editor->toolArea()->functionsWidget();
    buttons << panel->selectButton() << panel->cutButton() << panel->copyButton() << panel->pasteButton()
            << panel->rotateButton() << panel->mirrorButton();
    return buttons;
}

QByteArray whiteIcon()
{
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    return bytes;
}

// The contrast between a scroll bar's thumb and its groove as the screen shows them: the
// colour in the middle of the thumb against the groove's most frequent colour beside it.
double thumbContrast(const QScrollBar *bar)
{
    const QRect slider = scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = scrollBarPart(bar, QStyle::SC_ScrollBarGroove);
    const QImage shown = bar->screen()->grabWindow(0).toImage();
    const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
    const QColor thumbColour = shown.pixelColor(origin + slider.center());
    QHash<QRgb, int> counts;
    for (int y = groove.top(); y <= groove.bottom(); ++y) {
        if (y >= slider.top() && y <= slider.bottom())
            continue;
        ++counts[shown.pixel(origin + QPoint(groove.center().x(), y))];
    }
    QRgb grooveColour = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            grooveColour = it.key();
        }
    }
    return ReadableColor::contrast(thumbColour, QColor::fromRgb(grooveColour));
}

} // namespace

class TstIconEditScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void iconsArrivingAfterTheEditorOpenedAreShown();
    void drawUndoRedoAndSave();
    void iconSizeTakesOnlyWhatAnIconCanBe_data();
    void iconSizeTakesOnlyWhatAnIconCanBe();

private:
    void dragOnCanvas(const QPoint &fromPixel, const QPoint &toPixel);
    void clickCanvas(const QPoint &pixel);
    bool keep(const QString &name);

    QTemporaryDir m_base;
    QTemporaryDir m_server;
    std::unique_ptr<TestServerLogin> m_login;
    std::unique_ptr<TestServerFiles> m_files;
    std::unique_ptr<TestServerIcons> m_icons;
    ScreenInput m_screen{QStringLiteral("iconedit_")};
    XTestPointer &m_pointer = m_screen.pointer();
    NetworkAppViewDefault *m_view = nullptr;
    IconEdit *m_editor = nullptr;
};

void TstIconEditScreen::initTestCase()
{
    KRS_SKIP_WITHOUT_SCREEN(m_screen, ScreenInput::Pointer);
    const QString base = m_base.path();
    m_login = std::make_unique<TestServerLogin>([base](QSettings &settings) {
        settings.setValue(QStringLiteral("PATHS/BasePath"), base);
        saveCustomColor(CustomSlot, Custom, &settings);
    });
    m_files = std::make_unique<TestServerFiles>(m_login->server, m_server.path());
    m_icons = std::make_unique<TestServerIcons>(m_login->server);
    for (const QString &name : panelIconNames())
        m_icons->setIcon(name.toLatin1(), panelIcon(name));
    ContextFixture::installHardwareInfo(m_login->context(), RenderRecords::Mm, RenderRecords::Mm);
    m_login->context()->loadModels();
    NetworkAppViewDefault::install();
    QVERIFY(m_login->startProgram());
    m_login->server.setHandler('e', 2, TestServer::Handler());
    QTRY_VERIFY_WITH_TIMEOUT(m_login->app->hasView(-1), 30000);
    m_view = qobject_cast<NetworkAppViewDefault *>(m_login->app->targetWindow(-1));
    QVERIFY(m_view);
}

void TstIconEditScreen::cleanupTestCase()
{
    m_icons.reset();
    m_files.reset();
    m_login.reset();
    NetworkApp::setViewFactory(NetworkApp::ViewFactory());
}

bool TstIconEditScreen::keep(const QString &name)
{
    return m_screen.keep(m_view->window(), name);
}

void TstIconEditScreen::dragOnCanvas(const QPoint &fromPixel, const QPoint &toPixel)
{
    DrawWidget *canvas = m_editor->canvas();
    const QPoint from = canvas->mapToGlobal(canvas->centreOf(fromPixel));
    const QPoint to = canvas->mapToGlobal(canvas->centreOf(toPixel));
    m_pointer.moveTo(from);
    QTest::qWait(50);
    m_pointer.press();
    QTest::qWait(50);
    for (int step = 1; step <= 4; ++step) {
        m_pointer.moveTo(from + (to - from) * step / 4);
        QTest::qWait(30);
    }
    m_pointer.release();
    QTest::qWait(100);
}

void TstIconEditScreen::clickCanvas(const QPoint &pixel)
{
    m_screen.clickAt(m_editor->canvas(), m_editor->canvas()->centreOf(pixel), 50, 100, 50);
}

// The editor opens before the client has its panels' icons: they arrive after it (asked for as
// the panels are built, and sent by the server), and each button shows its icon without the
// editor being opened again. The zoom button, which names no icon, shows the plus of enlarging.
void TstIconEditScreen::iconsArrivingAfterTheEditorOpenedAreShown()
{
    constexpr quint32 EarlyWindow = IconWindow + 1;
    IconContainer *icons = m_login->context()->getIconContainer();
    QVERIFY(icons);
    for (const QString &name : panelIconNames())
        QVERIFY2(!icons->hasIcon(name), qPrintable(name));
    QByteArray showAll = TestRecords::record('f', 10, 16);
    showAll[8] = 0x01;
    m_login->session->sendRecords({screenEditRecord(1, EarlyWindow), screenChunk(whiteIcon(), EarlyWindow), showAll});
    QTRY_VERIFY_WITH_TIMEOUT(m_view->windows().contains(EarlyWindow), 30000);
    auto *editor = m_view->windows().value(EarlyWindow)->findChild<IconEdit *>();
    QVERIFY(editor);
    QTRY_VERIFY_WITH_TIMEOUT(editor->isVisible() && m_view->isVisible(), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(m_view->window()));
    QTest::qWait(300);
    const QList<StyledButton *> buttons = iconButtons(editor);
    QCOMPARE(buttons.size(), 13);
    QVERIFY(keep(QStringLiteral("early_opened")));
    FunctionsWidget *functions = editor->toolArea()->functionsWidget();
    QVERIFY(showsAPlus(functions->zoomButton()));

    for (const QString &name : panelIconNames())
        m_icons->sendIcon(*m_login->session, name.toLatin1(), 32);
    for (const QString &name : panelIconNames())
        QTRY_VERIFY2_WITH_TIMEOUT(icons->hasIcon(name), qPrintable(name), 30000);
    for (StyledButton *button : buttons) {
        if (button->state() != GKnopf::Disabled)
            QTRY_VERIFY2_WITH_TIMEOUT(inkSeen(button) > 10, qPrintable(button->toolTipText()), 10000);
    }
    QVERIFY(keep(QStringLiteral("early_icons_arrived")));

    // The server closes the editor again.
    m_login->session->sendRecord(screenEditRecord(2, EarlyWindow));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->windows().contains(EarlyWindow), 30000);
}

void TstIconEditScreen::drawUndoRedoAndSave()
{
    // The server's icons of the editor's panels are in the client before the editor opens.
    IconContainer *icons = m_login->context()->getIconContainer();
    QVERIFY(icons);
    for (const QString &name : panelIconNames())
        m_icons->sendIcon(*m_login->session, name.toLatin1(), 32);
    for (const QString &name : panelIconNames())
        QTRY_VERIFY2_WITH_TIMEOUT(icons->hasIcon(name), qPrintable(name), 30000);
    QByteArray showAll = TestRecords::record('f', 10, 16);
    showAll[8] = 0x01;
    m_login->session->sendRecords({screenEditRecord(1), screenChunk(whiteIcon()), showAll});
    QTRY_VERIFY_WITH_TIMEOUT(m_view->windows().contains(IconWindow), 30000);
    m_editor = m_view->windows().value(IconWindow)->findChild<IconEdit *>();
    QVERIFY(m_editor);
    QTRY_COMPARE_WITH_TIMEOUT(m_editor->image().size(), QSize(16, 16), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_editor->isVisible() && m_view->isVisible(), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(m_view->window()));
    DrawWidget *canvas = m_editor->canvas();
    QTRY_VERIFY_WITH_TIMEOUT(canvas->pixelFactor() >= 2, 30000);
    QTest::qWait(300);
    // The record asks for 190 mm, more than the screen holds below the window's corner: the
    // editor's window asks for no more than that room.
    const QRect available = m_view->window()->screen()->availableGeometry();
    QWidget *editorWindow = m_view->windows().value(IconWindow);
    QTRY_VERIFY_WITH_TIMEOUT(editorWindow->minimumSizeHint().height()
                                 <= available.bottom() + 1 - editorWindow->mapToGlobal(QPoint(0, 0)).y(),
                             10000);
    // And the view's own window follows it onto the screen.
    QTRY_VERIFY_WITH_TIMEOUT(m_view->window()->frameGeometry().bottom() <= available.bottom(), 10000);
    QVERIFY(keep(QStringLiteral("opened")));
    // The 16 x 16 icon fills its area at the largest whole factor, not a dot in its corner.
    const QWidget *canvasArea = m_editor->findChild<ZoomPanel *>()->viewport();
    const int areaSide = std::min(canvasArea->width(), canvasArea->height());
    QVERIFY2(canvas->displaySize() > areaSide - 16,
             qPrintable(QStringLiteral("%1 of %2").arg(canvas->displaySize()).arg(areaSide)));
    // The side panel's scroll bar: its thumb stands out from its groove.
    const QScrollBar *bar = m_editor->toolArea()->verticalScrollBar();
    QVERIFY(bar->isVisible() && bar->maximum() > 0);
    const double thumb = thumbContrast(bar);
    QVERIFY2(thumb >= 3.0, qPrintable(QStringLiteral("thumb against groove: %1").arg(thumb)));
    // Every panel button that can be pressed shows its icon from the server in its own colours
    // (the disabled ones grey it).
    QList<StyledButton *> panelButtons;
    for (int tool = PaintSettings::Pen; tool <= PaintSettings::Text; ++tool) {
        if (StyledButton *button = m_editor->toolArea()->toolWidget()->toolButton(tool))
            panelButtons.append(button);
    }
    FunctionsWidget *panel = m_editor->toolArea()->functionsWidget();
    panelButtons << panel->selectButton() << panel->cutButton() << panel->copyButton() << panel->pasteButton()
                 << panel->rotateButton() << panel->mirrorButton();
    QCOMPARE(panelButtons.size(), 13);
    for (StyledButton *button : qAsConst(panelButtons)) {
        if (button->state() != GKnopf::Disabled)
            QVERIFY2(inkSeen(button) > 10, qPrintable(button->toolTipText()));
    }

    // Zoomed in once and out twice from the functions panel's zoom menu: the icon, which
    // filled its area, ends at a quarter of that, every pixel the mouse draws on in sight.
    ToolArea *area = m_editor->toolArea();
    FunctionsWidget *functions = area->functionsWidget();
    for (int i = 0; i < 3; ++i) {
        const int before = canvas->pixelFactor();
        m_screen.clickAt(functions->zoomButton(), functions->zoomButton()->rect().center(), 50, 100, 50);
        QMenu *menu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())), 10000);
        if (i == 0)
            QVERIFY(m_screen.keep(menu, QStringLiteral("zoom_menu")));
        m_screen.clickAt(menu, menu->actionGeometry(menu->actions().at(i == 0 ? 0 : 1)).center(), 50, 100, 50);
        QTRY_COMPARE(canvas->pixelFactor(), i == 0 ? before * 2 : before / 2);
    }
    QVERIFY(canvas->displaySize() <= areaSide);
    const QImage original = m_editor->image();

    // A colour from the custom colours: its page, then its slot.
    ColorWidget *colors = area->colorWidget();
    area->ensureWidgetVisible(colors);
    QTabBar *tabs = colors->findChild<QTabBar *>();
    QVERIFY(tabs);
    m_screen.clickAt(tabs, tabs->tabRect(1).center(), 50, 100, 50);
    QTRY_COMPARE(colors->currentIndex(), 1);
    ColorBtn *slot = colors->customButton(CustomSlot);
    QVERIFY(slot->hasColor());
    area->ensureWidgetVisible(slot);
    m_screen.clickAt(slot, slot->rect().center(), 50, 100, 50);
    QTRY_COMPARE(QColor::fromRgba(m_editor->paintSettings()->color()), Custom);
    QVERIFY(keep(QStringLiteral("custom_colour")));

    // A line, a rectangle and a fill inside the rectangle.
    ToolWidget *tools = area->toolWidget();
    area->ensureWidgetVisible(tools);
    const auto chooseTool = [&](int tool) {
        StyledButton *button = tools->toolButton(tool);
        area->ensureWidgetVisible(button);
        m_screen.clickAt(button, button->rect().center(), 50, 100, 50);
    };
    chooseTool(PaintSettings::Line);
    QTRY_COMPARE(canvas->currentKind(), int(PaintSettings::Line));
    dragOnCanvas(QPoint(1, 1), QPoint(14, 1));
    QTRY_VERIFY(canvas->handlesActive());
    QVERIFY(keep(QStringLiteral("line_handles")));
    clickCanvas(QPoint(8, 13));
    QTRY_COMPARE(m_editor->undoStack()->count(), 1);

    chooseTool(PaintSettings::Rectangle);
    QTRY_COMPARE(canvas->currentKind(), int(PaintSettings::Rectangle));
    dragOnCanvas(QPoint(3, 4), QPoint(12, 11));
    QTRY_VERIFY(canvas->handlesActive());
    clickCanvas(QPoint(14, 14));
    QTRY_COMPARE(m_editor->undoStack()->count(), 2);

    chooseTool(PaintSettings::Fill);
    QTRY_COMPARE(canvas->currentKind(), int(PaintSettings::Fill));
    clickCanvas(QPoint(7, 7));
    QTRY_COMPARE(m_editor->undoStack()->count(), 3);
    const QImage drawn = m_editor->image();
    QCOMPARE(QColor(drawn.pixel(7, 7)), Custom);
    QVERIFY(qBlue(drawn.pixel(7, 1)) > qRed(drawn.pixel(7, 1)));
    QCOMPARE(drawn.pixel(1, 14), original.pixel(1, 14));
    QVERIFY(keep(QStringLiteral("drawn")));

    // The server hears that the icon is modified.
    const auto modifiedReported = [this](quint8 value) {
        for (const QByteArray &event : m_login->session->receivedOf('e', 2)) {
            if (field<quint32>(event, 8) == IconWindow && quint8(event.at(16)) == 14 && quint8(event.at(18)) == value)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(modifiedReported(1), 30000);

    // Undo three times with the panel's button: the original pixels, exactly.
    area->ensureWidgetVisible(functions);
    for (int i = 0; i < 3; ++i) {
        QTRY_VERIFY(functions->undoButton()->isEnabled());
        m_screen.clickAt(functions->undoButton(), functions->undoButton()->rect().center(), 50, 100, 50);
        QTRY_COMPARE(m_editor->undoStack()->index(), 2 - i);
    }
    QCOMPARE(m_editor->image(), original);
    QVERIFY(keep(QStringLiteral("undone")));
    for (int i = 0; i < 3; ++i) {
        QTRY_VERIFY(functions->redoButton()->isEnabled());
        m_screen.clickAt(functions->redoButton(), functions->redoButton()->rect().center(), 50, 100, 50);
        QTRY_COMPARE(m_editor->undoStack()->index(), i + 1);
    }
    QCOMPARE(m_editor->image(), drawn);
    QVERIFY(keep(QStringLiteral("redone")));

    // The server has it saved: the file arrives with the drawn pixels.
    m_login->session->sendRecord([] {
        QByteArray save = TestRecords::record('f', 15, 272);
        setField<quint32>(save, 8, IconWindow);
        save[12] = 16;
        return save;
    }());
    const QString received = m_server.path() + QStringLiteral("/ikonen/bild.png");
    QTRY_VERIFY_WITH_TIMEOUT(QImage(received).size() == QSize(16, 16), 30000);
    const QImage uploaded = QImage(received).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(uploaded, drawn);
    QVERIFY2(m_login->issues.isEmpty(), qPrintable(m_login->issues.value(0).getText()));
}

void TstIconEditScreen::iconSizeTakesOnlyWhatAnIconCanBe_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");

    QTest::newRow("0, below the smallest") << QStringLiteral("0") << true;
    QTest::newRow("300, above the largest") << QStringLiteral("300") << true;
    QTest::newRow("8, the smallest") << QStringLiteral("8") << false;
    QTest::newRow("24") << QStringLiteral("24") << false;
    QTest::newRow("256, the largest") << QStringLiteral("256") << false;
}

// The size dialog of the zoom menu (8 to 256 pixels), typed at: the field shows every digit
// typed; a size beyond the range is refused with the reason and the dialog stays, the icon as it
// was, and 24 typed then is taken; a size in the range is taken as typed. The grid still lies on
// the icon's pixels.
void TstIconEditScreen::iconSizeTakesOnlyWhatAnIconCanBe()
{
    KRS_SKIP_WITHOUT_SCREEN(m_screen, ScreenInput::PointerAndKeyboard);
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    constexpr quint32 SizeWindow = IconWindow + 2;
    // A row that failed left its window open.
    if (m_view->windows().contains(SizeWindow)) {
        m_login->session->sendRecord(screenEditRecord(2, SizeWindow));
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->windows().contains(SizeWindow), 30000);
    }
    QByteArray showAll = TestRecords::record('f', 10, 16);
    showAll[8] = 0x01;
    m_login->session->sendRecords({screenEditRecord(1, SizeWindow), screenChunk(whiteIcon(), SizeWindow), showAll});
    QTRY_VERIFY_WITH_TIMEOUT(m_view->windows().contains(SizeWindow), 30000);
    auto *editor = m_view->windows().value(SizeWindow)->findChild<IconEdit *>();
    QVERIFY(editor);
    QTRY_COMPARE_WITH_TIMEOUT(editor->image().size(), QSize(16, 16), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(editor->isVisible() && m_view->isVisible(), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(m_view->window()));
    DrawWidget *canvas = editor->canvas();
    QTRY_VERIFY_WITH_TIMEOUT(canvas->pixelFactor() >= 2, 30000);

    // The dialog runs modally: it is worked from a timer while it is open.
    XTestKeyboard &keyboard = m_screen.keyboard();
    bool driven = false;
    QString shown;
    bool stayedOpen = false;
    int sizeWhileOpen = 0;
    QString refusal;
    bool reasonInSight = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        QPointer<InteractiveDialog> dialog = qobject_cast<InteractiveDialog *>(QApplication::activeModalWidget());
        if (driven || !dialog || !dialog->isVisible() || dialog->fields().size() < 2)
            return;
        driven = true;
        poll.stop();
        GFeld *size = dialog->fields().at(1);
        QWidget *input = size->inputWidget();
        // A dialog exposed late costs only a click given again below.
        static_cast<void>(QTest::qWaitForWindowExposed(dialog));
        // The dialog takes room for a refusal's reason after it, moving the field: the field is
        // clicked until it has the keyboard, and the keys are seen in it before Return. What the
        // field shows of them is what it answers.
        const auto typeSize = [&](const QString &text) {
            for (int tries = 0; tries < 3 && dialog && !input->hasFocus(); ++tries) {
                m_screen.clickAt(input, input->rect().center(), 50, 100, 50);
                if (QTest::qWaitFor([&] { return !dialog || input->hasFocus(); }, 5000))
                    break;
            }
            keyboard.tap("End");
            for (int i = 0; i < 4; ++i)
                keyboard.tap("BackSpace");
            keyboard.type(text);
            // What the field shows when the wait ends is the answer, whether the keys all came or not.
            static_cast<void>(
                QTest::qWaitFor([&] { return !dialog || size->inputText().trimmed() == text; }, 10000));
            return dialog ? size->inputText().trimmed() : QString();
        };
        // Each Return is given up to 10 s, which a loaded machine may take to hand it on.
        const auto answer = [&](bool untilRefused) {
            for (int tries = 0; tries < 3 && dialog && dialog->isVisible(); ++tries) {
                keyboard.tap("Return");
                if (QTest::qWaitFor([&] {
                        return !dialog || !dialog->isVisible() || (untilRefused && size->hasInputError());
                    }, 10000))
                    break;
            }
        };
        shown = typeSize(typed);
        const int widthAsked = dialog->width();
        answer(true);
        stayedOpen = dialog && dialog->isVisible();
        if (!stayedOpen)
            return;
        refusal = size->errorText();
        auto *form = dialog->findChild<FrameWidget *>();
        // The reason beside the field is in sight: the dialog has grown to take it, and the form
        // needs no scrolling for it.
        reasonInSight = form && QTest::qWaitFor([&] {
            return dialog && dialog->width() > widthAsked && !form->horizontalScrollBar()->isVisible()
                   && !form->verticalScrollBar()->isVisible();
        }, 10000);
        sizeWhileOpen = canvas->iconSize();
        m_screen.keep(dialog, QStringLiteral("size_refused_") + typed);
        if (typeSize(QStringLiteral("24")) == QLatin1String("24"))
            answer(false);
        // A dialog the keys did not close fails the test instead of holding it.
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    poll.start(100);
    FunctionsWidget *functions = editor->toolArea()->functionsWidget();
    QMenu *menu = nullptr;
    // A click that the window's first paint swallowed is given again.
    for (int tries = 0; tries < 3 && !menu; ++tries) {
        m_screen.clickAt(functions->zoomButton(), functions->zoomButton()->rect().center(), 50, 100, 50);
        if (QTest::qWaitFor([&menu] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); },
                            10000))
            break;
    }
    QVERIFY2(menu, "the zoom button opened no menu");
    m_screen.clickAt(menu, menu->actionGeometry(menu->actions().at(2)).center(), 50, 100, 50);
    QTRY_VERIFY_WITH_TIMEOUT(driven, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<InteractiveDialog *>(QApplication::activeModalWidget()), 30000);
    QCOMPARE(shown, typed);
    QVERIFY2(stayedOpen == refused, qPrintable(refusal));
    if (refused) {
        QVERIFY(reasonInSight);
        QCOMPARE(sizeWhileOpen, 16);
        const QString reason = m_login->context()->trl(242);
        QVERIFY2(!reason.isEmpty() && refusal.startsWith(reason) && refusal.contains(QStringLiteral("8"))
                     && refusal.contains(QStringLiteral("256")),
                 qPrintable(refusal));
    }
    const int taken = refused ? 24 : typed.toInt();
    QTRY_COMPARE(editor->image().size(), QSize(taken, taken));
    QCOMPARE(canvas->iconSize(), taken);
    // Every pixel of the icon is a whole square of the grid.
    QTRY_COMPARE(canvas->displaySize(), canvas->pixelFactor() * taken);
    QVERIFY(keep(QStringLiteral("size_taken_") + typed));
    m_login->session->sendRecord(screenEditRecord(2, SizeWindow));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->windows().contains(SizeWindow), 30000);
}

KRS_TEST_MAIN_XVFB(TstIconEditScreen)
#include "tst_iconeditscreen.moc"
