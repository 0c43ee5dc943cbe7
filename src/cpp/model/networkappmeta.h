#pragma once

#include "utilitys/krsglobals.h"

#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>

/// The shared description of one running server program: number, texts, state and a few
/// bytes of its program-start record. The instance changes it; the overview of running
/// programs keeps it through a shared pointer and may outlive the instance.
class NetworkAppMeta : public QObject
{
    Q_OBJECT

public:
    NetworkAppMeta(int appId, int state, const QString &name, QObject *parent = nullptr);

    int appId = 0;
    QString name;
    QString title;
    QString toolTipText;
    quint8 reconnectByte = 0;
    qint32 serverValue = 0;
    quint8 echoByte = 0;
    krsGlobals::NetworkAppState state = krsGlobals::NotInitialized;
    bool closeChildApps = true;

public slots:
    /// Stores the state and tells the overview, also when the state did not change.
    void processChangeState(krsGlobals::NetworkAppState newState);

signals:
    void notifyDataChanged();
    void showView(bool atLeftEdge = false);
    void minimizeView();
    void isEmbedded(bool embedded);
};

Q_DECLARE_METATYPE(QSharedPointer<NetworkAppMeta>)
