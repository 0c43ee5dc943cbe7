#pragma once

#include "utilitys/krsglobals.h"

#include <QMap>
#include <QObject>

#include <memory>

class SpecialAppModel;

// The program models (s/9) of the running server programs, by program number. The global
// context's container owns its models; a context copy (print preview) shares them through
// shareModelsOf, so a model stays alive as long as any container still lists it.
class SpecialAppModelContainer : public QObject
{
    Q_OBJECT

public:
    explicit SpecialAppModelContainer(QObject *parent = nullptr);
    ~SpecialAppModelContainer() override;

    // Takes the models of another container: the same objects, not copies.
    void shareModelsOf(const SpecialAppModelContainer &other);

    // Stores the model of a program (transfers ownership); an earlier model of the same
    // program is released.
    void insert(uint appId, SpecialAppModel *model);
    bool contains(uint appId) const;
    // The model of a program, nullptr when none: then error 136 is signalled.
    SpecialAppModel *model(uint appId);
    void remove(uint appId);
    int count() const { return m_models.size(); }

signals:
    void notifyError(int errorCode, QString msg, krsGlobals::MessageType type, uint appId);

private:
    QMap<uint, std::shared_ptr<SpecialAppModel>> m_models;
};
