#pragma once

#include "records/bcalltyp.h"
#include "view/windows/windowbaseinterface.h"

#include <QObject>

class ContentWindowBase;

/// Stands for a print or PDF run in the view's window list, so that the run's records reach
/// its form by window number. The run is never shown: the window is neither embeddable nor a
/// dialog. It does not own the form; the record it answers is the form's own copy.
class PrintPreviewWindow : public QObject, public WindowBaseInterface
{
    Q_OBJECT
    Q_INTERFACES(WindowBaseInterface)

public:
    explicit PrintPreviewWindow(ContentWindowBase *content, QObject *parent = nullptr);
    ~PrintPreviewWindow() override;

    uint windowId() const override;
    QWidget *windowWidget() override;
    const char *windowRecord() const override;
    void setParentWidget(QWidget *parent) override;
    bool isEmbeddable() const override { return false; }
    bool isDialog() const override { return false; }

signals:
    void sendEvent(const bcallTyp &event);
    void removeWindow(uint windowId, bool removeReferance);

private:
    ContentWindowBase *m_content;
};
