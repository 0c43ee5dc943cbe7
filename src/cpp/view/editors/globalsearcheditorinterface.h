#pragma once

class SearchListProxy;

// What the global-search result window asks of an editor.
class GlobalSearchEditorInterface
{
public:
    virtual ~GlobalSearchEditorInterface() = default;

    // Takes ownership of result and deletes it.
    virtual void jumpToSearchResult(SearchListProxy *result) = 0;
};
