#pragma once

class QIcon;
class QString;

// The icon state of one shown item: which icon names it shows (kind 2 background, kind 3
// foreground, 4 both) and which of them have arrived from the icon cache.
class ModelWithIconsInterface
{
public:
    virtual ~ModelWithIconsInterface();

    virtual void setIcon(const QIcon &icon, int kind) = 0;
    virtual void setIconName(const QString &name, int kind) = 0;
    virtual QString iconName(int kind) const = 0;
    virtual bool isIconReceived(int kind) const = 0;
    virtual int iconKindOf(const QString &name) const = 0;
    virtual int receivedKinds() const = 0;
    virtual int pendingKinds() const = 0;
    virtual bool isIconPending(int kind) const = 0;
    virtual void takeIcon(const QIcon &icon, int kind) = 0;
    virtual bool hasIconNames() const = 0;

protected:
    ModelWithIconsInterface() = default;
    ModelWithIconsInterface(const ModelWithIconsInterface &) = default;
    ModelWithIconsInterface &operator=(const ModelWithIconsInterface &) = default;
};
