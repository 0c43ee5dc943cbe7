#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "service/network/networkpackagegroupe.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/contentwindowbase.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

class DataTransferWorker;
class QLabel;
class ZWQobject;

/// The content of the server's icon editor window (f/14): it receives the icon the server
/// streams, shows it, and on the server's request saves it into the program's file folder and
/// sends it to the server path, under the same or a new path, or sends the check record. The
/// modified state goes to the server whenever it is set.
class IconEdit : public QWidget, public ContentWindowBase
{
    Q_OBJECT

public:
    static constexpr int RecordSize = 3400;
    static constexpr int WindowBlock = 320;

    IconEdit(uint windowNumber, int appId, ZWQobject *record, GlobalContext *context, QWidget *parent = nullptr,
             bool flag = true);
    ~IconEdit() override;

    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    const char *windowRecord() const override { return m_record.constData(); }
    QString tabName() const override { return QStringLiteral("tab_edit"); }
    bool isFixedSize(Qt::Orientation orientation) const override;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    bool processIncomingData(ZWQobject *package, QString &errMessage) override;
    bool processIcoeditFunction(const ZWQobject &record);
    /// Writes the icon into the file folder and sends it to the server path.
    void saveIcon();

    QImage image() const { return m_image; }
    QString fileName() const { return m_fileName; }
    QString serverPath() const { return m_serverPath; }
    bool isModified() const { return m_modified; }

signals:
    void showIssue(const InteractionModel &issue);
    void sendZwqObject(ZWQobject *package);
    void sendEvent(const bcallTyp &event);
    void sendData(NetworkPackageGroupe packages);
    void notifyToCloseWindow(uint windowId, bool removeReferance);
    void notifyWindowIconReceived();
    void hideWindow();
    void showWindow();
    void sizeChanged();
    void resizeWindow(bool calcNewPosition = true);
    void makeImportantWindow(uint widgetId);
    void notifyShowOverlayPicture(const QString &icoName, bool defaultIcon, uint delay = 0);
    void notifyHideOverlayPicture();
    void modelChanged(GlobalContext::ContextModelType type);

public slots:
    void processModelUpdate(GlobalContext::ContextModelType type,
                            GlobalContext::ContextChangeType change = GlobalContext::ModelInstalled,
                            const QString &dataName = QString());
    void setIsModified(bool modified);

private:
    bool processEditRecord(const ZWQobject &record, QString &errMessage);
    void open();
    void readPaths();
    void takeChunk(const ZWQobject &record);
    void issue(const QString &title, const QString &text, krsGlobals::MessageType type);
    QString folder(int *problem, QString *detail) const;

    QLabel *m_picture = nullptr;   // child
    QLabel *m_sizeLabel = nullptr; // child
    QString m_fileName;
    QString m_serverPath;
    QByteArray m_chunks;
    bool m_receiving = false;
    QImage m_image;
    DataTransferWorker *m_worker = nullptr; // child
    bool m_modified = false;
    QByteArray m_record;
};
