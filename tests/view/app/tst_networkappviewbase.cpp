#include "krstest.h"

#include "contextfixture.h"
#include "testrecords.h"

#include "engine/apptabwindow.h"
#include "engine/networkapp.h"
#include "records/zwqrecords.h"
#include "view/app/networkappviewbase.h"
#include "view/windows/interactivewindowheader.h"
#include "view/windows/tabbar.h"
#include "view/windows/tabbaritem.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr quint32 ViewNumber = 31;
constexpr int FrameMargin = 8;

// The frame of a free program view: a layout whose margins make the band that moves and
// resizes the view. The records themselves are of no concern here.
class FramedView : public NetworkAppViewBase
{
public:
    FramedView(NetworkApp *app, const ZWQobject *record) : NetworkAppViewBase(app, record, nullptr)
    {
        auto *layout = new QVBoxLayout(this); // owned by the view
        layout->setContentsMargins(FrameMargin, FrameMargin, FrameMargin, FrameMargin);
        setMainLayout(layout);
    }
    bool renderModel(std::unique_ptr<ZWQobject>, QString &) override { return true; }
    void setupHeader(ZWQobject *) override {}
};

void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &local, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QIcon filledIcon(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

class TstNetworkAppViewBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dragInTheFrameBand_data();
    void dragInTheFrameBand();
    void embeddedViewStaysWhereItsTabPutsIt();
    void viewEmbeddedByItsRecordTellsItsTab();
    void headerIconReachesTheProgramTab();
    void sizesFromTheRecordStayWithinTheScreen();

private:
    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<NetworkApp> m_app;
    std::unique_ptr<ZWQbcwwin> m_record;
};

void TstNetworkAppViewBase::initTestCase()
{
    qRegisterMetaType<bcallTyp>("bcallTyp");
    m_fixture = std::make_unique<ContextFixture>();
    ContextFixture::installHardwareInfo(m_fixture->context(), 0.25, 0.25);
    m_fixture->context()->loadModels();
    const QByteArray bytes = TestRecords::window(ViewNumber, 9, 0x03, 0x04, "Lager", {});
    m_record = std::make_unique<ZWQbcwwin>(bytes.constData());
}

void TstNetworkAppViewBase::init()
{
    m_app = std::make_unique<NetworkApp>(4, m_fixture->context(), nullptr);
}

void TstNetworkAppViewBase::cleanup()
{
    m_app.reset();
}

// Hovering in the band between the view's edge and its content names an edge or a corner;
// dragging from there moves that edge or corner with the pointer, the opposite one stays.
void TstNetworkAppViewBase::dragInTheFrameBand_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QRect>("change"); // added to left, top, right and bottom

    QTest::newRow("top-left corner pixel") << QPoint(0, 0) << QPoint(-5, -5) << int(Qt::SizeFDiagCursor)
                                           << QRect(QPoint(-5, -5), QPoint(0, 0));
    QTest::newRow("5 pixels from the top-left corner")
        << QPoint(5, 5) << QPoint(-6, -4) << int(Qt::SizeFDiagCursor) << QRect(QPoint(-6, -4), QPoint(0, 0));
    QTest::newRow("right edge") << QPoint(299, 100) << QPoint(7, 3) << int(Qt::SizeHorCursor)
                                << QRect(QPoint(0, 0), QPoint(7, 0));
    QTest::newRow("bottom edge") << QPoint(150, 198) << QPoint(2, 6) << int(Qt::SizeVerCursor)
                                 << QRect(QPoint(0, 0), QPoint(0, 6));
    QTest::newRow("bottom-right corner") << QPoint(297, 197) << QPoint(4, 3) << int(Qt::SizeFDiagCursor)
                                         << QRect(QPoint(0, 0), QPoint(4, 3));
    QTest::newRow("inside moves the view") << QPoint(150, 100) << QPoint(-20, 10) << int(Qt::ArrowCursor)
                                           << QRect(QPoint(-20, 10), QPoint(-20, 10));
}

void TstNetworkAppViewBase::dragInTheFrameBand()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, drag);
    QFETCH(int, cursor);
    QFETCH(QRect, change);

    FramedView view(m_app.get(), m_record.get());
    view.setGeometry(100, 100, 300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect before = view.geometry();
    QCOMPARE(before.size(), QSize(300, 200));

    QList<int> pressed;
    QList<int> released;
    connect(&view, &NetworkAppViewBase::mousePressed, this,
            [&pressed](int widgetId, const QMouseEvent &) { pressed.append(widgetId); });
    connect(&view, &NetworkAppViewBase::mouseReleased, this,
            [&released](int widgetId, const QMouseEvent &) { released.append(widgetId); });

    sendMouse(&view, QEvent::MouseMove, press, Qt::NoButton, Qt::NoButton);
    QCOMPARE(int(view.cursor().shape()), cursor);
    sendMouse(&view, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    sendMouse(&view, QEvent::MouseMove, press + drag, Qt::NoButton, Qt::LeftButton);
    sendMouse(&view, QEvent::MouseButtonRelease, press + drag, Qt::LeftButton, Qt::NoButton);

    const QRect after = view.geometry();
    QCOMPARE(after.left() - before.left(), change.left());
    QCOMPARE(after.top() - before.top(), change.top());
    QCOMPARE(after.right() - before.right(), change.right());
    QCOMPARE(after.bottom() - before.bottom(), change.bottom());
    QCOMPARE(view.resizeMode(), 0);
    QCOMPARE(pressed, QList<int>{int(ViewNumber)});
    QCOMPARE(released, QList<int>{int(ViewNumber)});
}

// Inside a program tab the view is placed by the tab: the band shows no resize cursor, a drag
// neither moves nor resizes it, and its geometry never goes to the server.
void TstNetworkAppViewBase::embeddedViewStaysWhereItsTabPutsIt()
{
    FramedView view(m_app.get(), m_record.get());
    view.setEmbedded(true);
    view.setGeometry(100, 100, 300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy sent(m_app.get(), &NetworkApp::sendPackage);
    const QRect before = view.geometry();

    sendMouse(&view, QEvent::MouseMove, QPoint(2, 100), Qt::NoButton, Qt::NoButton);
    QCOMPARE(int(view.cursor().shape()), int(Qt::ArrowCursor));
    sendMouse(&view, QEvent::MouseButtonPress, QPoint(2, 100), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(view.resizeMode(), 0);
    sendMouse(&view, QEvent::MouseMove, QPoint(-30, 90), Qt::NoButton, Qt::LeftButton);
    sendMouse(&view, QEvent::MouseButtonRelease, QPoint(-30, 90), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(view.geometry(), before);

    view.move(before.topLeft() + QPoint(40, 40));
    view.processWindowResized(true);
    QTRY_VERIFY(!view.geometryTimer()->isActive());
    QCOMPARE(sent.count(), 0);
}

// A view is drawn into a picture of its size: a record asking for a view or a least size far
// larger than the screen (gigabytes of picture) gets one of the screen's size.
void TstNetworkAppViewBase::sizesFromTheRecordStayWithinTheScreen()
{
    FramedView view(m_app.get(), m_record.get());
    const QSize screen = view.screenPixelSize();
    QVERIFY(screen.isValid() && !screen.isEmpty());
    const int huge = GlobalContext::MaxPixels;
    view.setServerMinimumSize(QSize(huge, 50));
    QCOMPARE(view.minimumSize().width(), screen.width());
    view.setServerMinimumSize(QSize(50, 50));
    view.placeFromRecord(QPoint(10, 10), QSize(huge, huge));
    QVERIFY2(view.width() <= screen.width() && view.height() <= screen.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(view.width()).arg(view.height())));
    view.placeFromRecord(QPoint(10, 10), QSize(200, 100));
    QCOMPARE(view.size(), QSize(200, 100).expandedTo(view.minimumSize()));
}

// A window record that embeds the view makes it embedded before the instance listens to it;
// when the program tab takes it, the instance (and the overview through it) learns so.
void TstNetworkAppViewBase::viewEmbeddedByItsRecordTellsItsTab()
{
    QByteArray bytes = TestRecords::window(ViewNumber, 9, 0x03, 0x04, "Lager", {});
    bytes[48 + 8] = 0x08;
    ZWQbcwwin record(bytes.constData());
    auto view = std::make_unique<FramedView>(m_app.get(), &record);
    QVERIFY(view->isEmbedded());
    QSignalSpy embedded(view.get(), qOverload<bool>(&NetworkAppViewBase::isEmbedded));

    QByteArray tabBytes = TestRecords::window(77, 9, 0x03, 0x04, "Programme", {});
    ZWQbcwwin tabRecord(tabBytes.constData());
    auto tab = std::make_unique<AppTabWindow>(&tabRecord, 1, m_fixture->context(), true);
    tab->addViewTab(view.get());
    QCOMPARE(embedded.count(), 1);
    QCOMPARE(embedded.first().at(0).toBool(), true);
    tab.reset();
}

// A view inside a program tab: when its header shows a new icon, the view takes it and the tab
// shows it with the header's title.
void TstNetworkAppViewBase::headerIconReachesTheProgramTab()
{
    QByteArray tabBytes = TestRecords::window(77, 9, 0x03, 0x04, "Programme", {});
    tabBytes[48 + 5] = 1;
    ZWQbcwwin tabRecord(tabBytes.constData());
    auto tab = std::make_unique<AppTabWindow>(&tabRecord, 1, m_fixture->context(), true);
    auto view = std::make_unique<FramedView>(m_app.get(), m_record.get());
    tab->addViewTab(view.get());
    QVERIFY(view->isEmbedded());
    view->updateTitelTexts(QStringLiteral("Lagerbestand"), QStringLiteral("Bestand je Lager"));

    QSignalSpy titles(view.get(), qOverload<uint, QString, QString>(&NetworkAppViewBase::titelUpdated));
    const QIcon icon = filledIcon(Qt::darkCyan);
    view->header()->setIcon(icon);

    QCOMPARE(view->windowIcon().cacheKey(), icon.cacheKey());
    QCOMPARE(titles.count(), 1);
    QCOMPARE(titles.first().at(0).toUInt(), ViewNumber);
    QCOMPARE(titles.first().at(1).toString(), QStringLiteral("Lagerbestand"));
    QCOMPARE(titles.first().at(2).toString(), QStringLiteral("Bestand je Lager"));
    TabBarItem *item = tab->tabBar()->itemAt(0);
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Lagerbestand"));
    QCOMPARE(item->icon().cacheKey(), icon.cacheKey());

    tab.reset();
}

KRS_TEST_MAIN(TstNetworkAppViewBase)
#include "tst_networkappviewbase.moc"
