#pragma once

#include "service/globalcontext.h"

#include <QMap>
#include <QSharedPointer>
#include <QWidget>

class NetworkAppMeta;
class NetworkAppMetaView;
class QSpacerItem;
class QVBoxLayout;

/// The page of running server programs: one line per program, in order of arrival, kept at
/// the top of the page.
class NetworkAppsOverView : public QWidget
{
    Q_OBJECT

public:
    NetworkAppsOverView(GlobalContext *context, QWidget *parent = nullptr);
    ~NetworkAppsOverView() override;

    NetworkAppMetaView *line(int appId) const { return m_lines.value(appId); }
    int lineCount() const { return m_lines.size(); }

signals:
    /// The user asked to close program appId.
    void notifyCloseNetworkApp(int appId);

public slots:
    void processAddNetworkApp(QSharedPointer<NetworkAppMeta> appMeta);
    void processRemoveNetworkApp(int appId);
    /// Fonts follow the configuration and font models, palettes the colour model.
    void processModelUpdate(GlobalContext::ContextModelType modelType, GlobalContext::ContextChangeType changeType,
                            const QString &iconName);

private:
    GlobalContext *m_context = nullptr;
    QSpacerItem *m_spacer = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QMap<int, NetworkAppMetaView *> m_lines;
};
