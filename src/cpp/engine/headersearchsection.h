#pragma once

// A header that marks one of its sections as the column a search looks in: the style asks it,
// while drawing a section, whether to draw the search symbol there.
class HeaderSearchSection
{
public:
    virtual ~HeaderSearchSection() = default;
    virtual bool isSearchSection(int section) const = 0;
};
