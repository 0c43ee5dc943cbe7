/*
 * A view that counts and logs records instead of drawing them, put in place through NetworkApp's
 * view factory. The two static counters are shared by all its instances and run on from test to
 * test unless a test resets them through the returned reference.
 */
#include "recordingview.h"

#include "engine/networkapp.h"
#include "records/zwqobject.h"
#include "utilitys/krsglobals.h"

RecordingView::RecordingView(NetworkApp *app, uint widgetId, QWidget *parent)
    : NetworkAppViewBase(app->globalContext(), app->appId(), widgetId, parent)
{
    ++viewsAlive();
}

RecordingView::~RecordingView()
{
    --viewsAlive();
}

bool RecordingView::renderModel(std::unique_ptr<ZWQobject> record, QString &message)
{
    // Runs before the counter moves, so a hook reading recordsRendered() does not find the current
    // record in it yet. The record must not be null.
    if (whileRendering)
        whileRendering(*record);
    ++recordsRendered();
    if (keepKinds)
        kinds.append({record->cmgr(), int(record->cmd())});
    // A refused record has already been counted and, with keepKinds on, logged.
    if (!refusal.isEmpty()) {
        message = refusal;
        return false;
    }
    return true;
}

void RecordingView::setupHeader(ZWQobject *windowRecord)
{
    ++headerCount;
    headerTitle = krsGlobals::readTextField(windowRecord->getPackage() + 120, 128).trimmed();
    setWindowTitle(headerTitle);
}

void RecordingView::processEnabledUpdates()
{
    ++paintResumed;
    NetworkAppViewBase::processEnabledUpdates();
}

void RecordingView::install()
{
    NetworkApp::setViewFactory([](NetworkApp *app, ZWQobject *windowRecord, QWidget *parent) -> NetworkAppViewBase * {
        // Byte 48 is where TestRecords::window() writes its evnr.
        const uint id = windowRecord ? windowRecord->value<quint32>(48) : 0;
        return new RecordingView(app, id, parent); // owned by the instance
    });
}

void RecordingView::uninstall()
{
    NetworkApp::setViewFactory(NetworkApp::ViewFactory());
}

std::atomic<int> &RecordingView::recordsRendered()
{
    static std::atomic<int> count{0};
    return count;
}

std::atomic<int> &RecordingView::viewsAlive()
{
    static std::atomic<int> count{0};
    return count;
}
