/*
 * Tracks for one item which of its two icon names are wanted (m_pending) and which icons are there
 * (m_received), with ComposedIcon standing for both. setIconName adds or strikes a wanted kind,
 * setIcon records an arrival, and takeIcon records it and strikes it from the wanted ones.
 * isIconPending weighs the two states against each other.
 */
#include "model/modelwithiconsbase.h"

void ModelWithIconsBase::setIcon(const QIcon &, int kind)
{
    // The two halves add up: foreground after background gives ComposedIcon. Any other pair keeps
    // just the new kind.
    if ((kind == BackgroundIcon && m_received == ForegroundIcon)
        || (kind == ForegroundIcon && m_received == BackgroundIcon))
        m_received = ComposedIcon;
    else
        m_received = kind;
}

void ModelWithIconsBase::setIconName(const QString &name, int kind)
{
    const int own = kind == BackgroundIcon ? BackgroundIcon : ForegroundIcon;
    const int other = own == BackgroundIcon ? ForegroundIcon : BackgroundIcon;
    if (own == BackgroundIcon)
        m_backgroundName = name;
    else
        m_foregroundName = name;

    // With both kinds wanted, clearing the background leaves ForegroundIcon; with only the
    // background wanted, it leaves NoIcon.
    if (!name.isEmpty())
        m_pending = (m_pending == other || m_pending == ComposedIcon) ? ComposedIcon : own;
    else
        m_pending = (m_pending == NoIcon || m_pending == own) ? NoIcon : other;
    // A new name makes its old icon stale: ComposedIcon falls back to the other kind.
    m_received = (m_received == NoIcon || m_received == own) ? NoIcon : other;
}

QString ModelWithIconsBase::iconName(int kind) const
{
    return kind == BackgroundIcon ? m_backgroundName : m_foregroundName;
}

bool ModelWithIconsBase::isIconReceived(int kind) const
{
    return m_received == ComposedIcon || m_received == kind;
}

int ModelWithIconsBase::iconKindOf(const QString &name) const
{
    // An unset name is no icon name, even though it equals an empty one.
    if (name.isEmpty())
        return NoIcon;
    if (name == m_backgroundName)
        return BackgroundIcon;
    if (name == m_foregroundName)
        return ForegroundIcon;
    return NoIcon;
}

bool ModelWithIconsBase::isIconPending(int kind) const
{
    switch (m_pending) {
    case NoIcon:
        return false;
    case ComposedIcon:
        // Both are wanted, so once one half has arrived only the other is still pending.
        if (m_received == BackgroundIcon)
            return kind == ForegroundIcon;
        if (m_received == ForegroundIcon)
            return kind == BackgroundIcon;
        return true;
    case BackgroundIcon:
        if (m_received == BackgroundIcon || m_received == ComposedIcon)
            return kind == NoIcon;
        return kind == BackgroundIcon;
    case ForegroundIcon:
        if (m_received == ForegroundIcon || m_received == ComposedIcon)
            return kind == NoIcon;
        return kind == ForegroundIcon;
    default:
        return true;
    }
}

void ModelWithIconsBase::takeIcon(const QIcon &icon, int kind)
{
    // Forgets earlier arrivals, so that setIcon cannot combine this icon with one of them.
    m_received = NoIcon;
    setIcon(icon, kind);
    switch (kind) {
    case BackgroundIcon:
        if (m_pending == BackgroundIcon)
            m_pending = NoIcon;
        else if (m_pending == ComposedIcon)
            m_pending = ForegroundIcon;
        break;
    case ForegroundIcon:
        if (m_pending == ForegroundIcon)
            m_pending = NoIcon;
        else if (m_pending == ComposedIcon)
            m_pending = BackgroundIcon;
        break;
    case ComposedIcon:
        m_pending = NoIcon;
        break;
    default:
        break;
    }
}
