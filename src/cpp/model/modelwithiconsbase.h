#pragma once

#include "model/modelwithiconsinterface.h"

#include <QString>

// Icon state shared by list cells, tree items and fold-out cells. Keeps the names and what has
// arrived, never the icon itself: the deriving class stores what it shows.
class ModelWithIconsBase : public ModelWithIconsInterface
{
public:
    enum IconKind {
        NoIcon = 0,
        SubstituteIcon = 1,
        BackgroundIcon = 2,
        ForegroundIcon = 3,
        ComposedIcon = 4,
    };

    ModelWithIconsBase() = default;

    void setIcon(const QIcon &icon, int kind) override;
    void setIconName(const QString &name, int kind) override;
    QString iconName(int kind) const override;
    bool isIconReceived(int kind) const override;
    int iconKindOf(const QString &name) const override;
    int receivedKinds() const override { return m_received; }
    int pendingKinds() const override { return m_pending; }
    bool isIconPending(int kind) const override;
    void takeIcon(const QIcon &icon, int kind) override;
    bool hasIconNames() const override { return m_pending != NoIcon; }

private:
    QString m_backgroundName;
    QString m_foregroundName;
    int m_received = NoIcon;
    int m_pending = NoIcon;
};
