/*
 * Keeps program models in a map from program number to shared pointer, so that several containers
 * can hold the same model and the last one to drop it deletes it.
 */
#include "model/specialappmodelcontainer.h"

#include "model/specialappmodel.h"

SpecialAppModelContainer::SpecialAppModelContainer(QObject *parent) : QObject(parent) {}

SpecialAppModelContainer::~SpecialAppModelContainer() = default;

void SpecialAppModelContainer::shareModelsOf(const SpecialAppModelContainer &other)
{
    m_models = other.m_models;
}

void SpecialAppModelContainer::insert(uint appId, SpecialAppModel *model)
{
    // Ownership is taken before anything else; a null model clears the program's entry instead of
    // being stored, so contains stands for a usable pointer.
    std::shared_ptr<SpecialAppModel> owned(model);
    if (owned)
        m_models.insert(appId, std::move(owned));
    else
        m_models.remove(appId);
}

bool SpecialAppModelContainer::contains(uint appId) const
{
    return m_models.contains(appId);
}

SpecialAppModel *SpecialAppModelContainer::model(uint appId)
{
    const auto found = m_models.constFind(appId);
    if (found == m_models.constEnd()) {
        emit notifyError(136, QString::number(appId), krsGlobals::Warning, appId);
        return nullptr;
    }
    return found->get();
}

void SpecialAppModelContainer::remove(uint appId)
{
    m_models.remove(appId);
}
