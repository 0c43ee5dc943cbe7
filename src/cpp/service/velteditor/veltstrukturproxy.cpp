/*
 * Turns a type of the compiler's type table into a tree of parts and answers lookups by member
 * name. The constructors set name and type name, then buildMembers creates one part per field and
 * calls the constructor again for nested structures, one depth further down. The lookups go by a
 * part's kind, which decides whether it may be treated as a nested structure or as a record
 * designator.
 */
#include "service/velteditor/veltstrukturproxy.h"

#include "service/velteditor/satzbezeichner.h"
#include "service/velteditor/veltfeldproxy.h"
#include "utilitys/krsglobals.h"

#pragma push_macro("emit")
#undef emit
#include "veltgtypenverwaltung.h"
#pragma pop_macro("emit")

namespace {

// A text number outside the list gives a null string, so a field without a registered text needs
// no special case.
QString registeredText(const QStringList &fieldTexts, int number)
{
    return number >= 0 && number < fieldTexts.size() ? fieldTexts.at(number) : QString();
}

} // namespace

VeltStrukturProxy::VeltStrukturProxy(const char *name, int nameSize, const VeltType *type,
                                     const QStringList &fieldTexts, int line)
    : VeltStrukturProxy(name, nameSize, type, fieldTexts, line, 0)
{
}

VeltStrukturProxy::VeltStrukturProxy(const QString &name, int line)
    : VeltStrukturTeilProxy(name, Structure, line)
{
}

VeltStrukturProxy::VeltStrukturProxy(const char *name, int nameSize, const VeltType *type,
                                     const QStringList &fieldTexts, int line, int depth)
    : VeltStrukturTeilProxy(name, nameSize, line)
{
    // Without a type the structure keeps its name and line but has neither type name nor members.
    if (type == nullptr)
        return;
    setTypeName(krsGlobals::readTextField(type->name, VELT_TYPE_NAME_SIZE));
    // The outermost structure has depth 0, so depth 63 is the last to get members. A structure at
    // depth 64 still has its name and type name, set above, and only reports the cut.
    if (depth >= MaxNesting) {
        m_nestingCut = true;
        return;
    }
    buildMembers(type, fieldTexts, depth);
}

void VeltStrukturProxy::buildMembers(const VeltType *type, const QStringList &fieldTexts,
                                     int depth)
{
    if (type->fields == nullptr)
        return;
    const ANTLR3_UINT32 count = type->fields->count;
    for (ANTLR3_UINT32 i = 0; i < count; ++i) {
        const auto *member =
            static_cast<const FieldRecord *>(type->fields->get(type->fields, i));
        if (member == nullptr)
            continue;
        QSharedPointer<VeltStrukturTeilProxy> part;
        // The field kind decides which part of member->type is read, so each case may touch only
        // its own.
        switch (member->fieldKind) {
        case VELT_FIELD_FIXED:
        case VELT_FIELD_ALLOCATED: {
            const FieldDescriptor &d = member->type.descriptor;
            VeltFeldProxy::FieldDescription description;
            description.position = d.position;
            description.length = d.length;
            description.typeLetter = d.typeLetter;
            description.decimals = d.decimals;
            description.isSet = d.isSet;
            description.displayLength = d.displayLength;
            description.displayLetter = d.displayLetter;
            description.displayDecimals = d.displayDecimals;
            part.reset(new VeltFeldProxy(member, description,
                                         registeredText(fieldTexts, d.firstText),
                                         registeredText(fieldTexts, d.secondText), member->line));
            break;
        }
        case VELT_FIELD_FUNCTION_POINTER:
            part.reset(new VeltStrukturTeilProxy(member));
            break;
        case VELT_FIELD_STRUCTURE: {
            // Kept as a typed pointer until its nestingCut flag has been read; the shared pointer
            // takes ownership right after.
            auto *nested = new VeltStrukturProxy(member->name, VELT_TYPE_NAME_SIZE,
                                                 member->type.structure, fieldTexts,
                                                 member->line, depth + 1);
            // Passed up level by level, so asking the outermost structure is enough to learn of a
            // cut anywhere below it.
            m_nestingCut = m_nestingCut || nested->m_nestingCut;
            part.reset(nested);
            break;
        }
        case VELT_FIELD_RECORD_DESIGNATOR:
            part.reset(new Satzbezeichner(member, member->type.recordDesignator, member->line));
            break;
        default:
            // Continues the loop over the fields, which skips the insert below: part is still null
            // here.
            continue;
        }
        // Members are keyed by name, so a later field of the same name replaces the earlier one.
        m_members.insert(part->name(), part);
    }
}

bool VeltStrukturProxy::findDesignatorMember(const QString &name, QString &typeName,
                                             int &kind) const
{
    const auto it = m_members.constFind(name);
    if (it == m_members.constEnd())
        return false;
    // Set before the check, so on false the caller can tell another kind of member from a missing
    // one, which leaves kind untouched.
    kind = (*it)->kind();
    if (kind != RecordDesignator)
        return false;
    typeName = (*it)->typeName();
    return true;
}

QSharedPointer<VeltStrukturProxy>
VeltStrukturProxy::findStructureMember(const QString &name, bool &isStructure, int &kind) const
{
    isStructure = false;
    const auto it = m_members.constFind(name);
    if (it == m_members.constEnd())
        return {};
    kind = (*it)->kind();
    if (kind != Structure)
        return {};
    isStructure = true;
    // The cast is unchecked and relies on the kind alone: a part inserted with kind Structure must
    // really be a VeltStrukturProxy.
    return qSharedPointerCast<VeltStrukturProxy>(*it);
}

QList<QPair<QString, QString>> VeltStrukturProxy::memberDescriptions() const
{
    QList<QPair<QString, QString>> descriptions;
    descriptions.reserve(m_members.size());
    for (auto it = m_members.constBegin(); it != m_members.constEnd(); ++it)
        descriptions.append(qMakePair(it.key(), (*it)->description()));
    return descriptions;
}

void VeltStrukturProxy::insertMember(const QSharedPointer<VeltStrukturTeilProxy> &member)
{
    m_members.insert(member->name(), member);
}
