// A program view for tests: it keeps the header of its window record, counts the records the
// instance hands it and answers them as a test says. RecordingView::install makes every
// instance create its views as RecordingViews.
#pragma once

#include "view/app/networkappviewbase.h"

#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>

class NetworkApp;

class RecordingView : public NetworkAppViewBase
{
    Q_OBJECT

public:
    RecordingView(NetworkApp *app, uint widgetId, QWidget *parent);
    ~RecordingView() override;

    bool renderModel(std::unique_ptr<ZWQobject> record, QString &message) override;
    void setupHeader(ZWQobject *windowRecord) override;
    void processEnabledUpdates() override;

    // The views of every instance become RecordingViews: a window record's view takes the
    // record's window number, the default view the number 0.
    static void install();
    static void uninstall();
    // Records every RecordingView was handed, and views alive.
    static std::atomic<int> &recordsRendered();
    static std::atomic<int> &viewsAlive();

    // Keep the group and number of what arrives (off for floods).
    bool keepKinds = true;
    // Called with each record before the view takes it: a record that takes long, a call
    // posted while records are routed.
    std::function<void(const ZWQobject &)> whileRendering;
    // Answer renderModel with false and this message.
    QString refusal;
    QList<QPair<char, int>> kinds;
    QString headerTitle;
    int headerCount = 0;
    // How often the view was told it may paint again.
    int paintResumed = 0;
};
