/*
 * Wires a header's search control to a searchable content widget at run time. Both sides arrive as
 * plain QObjects, are checked for their interfaces, and are then joined by signal and slot names,
 * since the interfaces themselves are not QObjects.
 */
#include "view/windows/searchcontrolinterface.h"

#include <QMetaObject>

SearchControlInterface::~SearchControlInterface() = default;

bool SearchControlInterface::connectSearchable(QObject *control, QObject *content)
{
    // The cast yields null for a null pointer or an object without the interface, and both end in
    // false below.
    auto *search = dynamic_cast<SearchInterface *>(content);
    auto *searchControl = dynamic_cast<SearchControlInterface *>(control);
    if (!searchControl || !search || !search->isSearchEnabled())
        return false;
    searchControl->createSearchField();
    // Either side may lack a member of the pair (a content without column choice): that pair
    // stays unconnected.
    const auto link = [](QObject *from, const char *signal, QObject *to, const char *slot) {
        // SIGNAL and SLOT put one marker character before the signature, which the + 1 skips.
        // Normalizing removes spaces, so "f(int, bool)" is looked up as "f(int,bool)".
        if (from->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal + 1)) >= 0
            && to->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(slot + 1)) >= 0)
            QObject::connect(from, signal, to, slot);
    };
    // Connect a pair only once: these connections are not unique, so a second call would deliver
    // each signal twice.
    link(control, SIGNAL(searchModeChanged(SearchInterface::SearchMode)), content,
         SLOT(processSearchModeChanged(SearchInterface::SearchMode)));
    link(control, SIGNAL(searchStateChanged(SearchInterface::SearchState)), content,
         SLOT(processSearchStateChanged(SearchInterface::SearchState)));
    link(control, SIGNAL(searchActionTriggered(int)), content, SLOT(processSearchActionTriggered(int)));
    link(control, SIGNAL(searchPatternChanged(QString)), content, SLOT(processSearchPatternChanged(QString)));
    link(content, SIGNAL(searchPatternChanged(QString)), control, SLOT(processSearchPatternChanged(QString)));
    link(content, SIGNAL(notifySectionSelectedForSearch(int, bool)), control,
         SLOT(sectionSelectedForSearch(int, bool)));
    link(content, SIGNAL(sendSearchSettings(QStringList, uint, uint, QString)), control,
         SLOT(processSearchSettings(QStringList, uint, uint, QString)));
    // True means the search field was created, even if some pairs stayed unconnected.
    return true;
}
