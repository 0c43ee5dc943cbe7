// Builds syntax-tree nodes for tests of the Velt library: a node has a token number, a
// text, a position and children, as the parser would make them.
#pragma once

#include "veltlibrary.h"

#include <initializer_list>

class VeltTreeBuilder
{
public:
    VeltTreeBuilder()
        : m_strings(antlr3StringFactoryNew(ANTLR3_ENC_8BIT))
        , m_adaptor(ANTLR3_TREE_ADAPTORNew(m_strings))
    {
    }
    ~VeltTreeBuilder()
    {
        m_adaptor->free(m_adaptor);
        m_strings->close(m_strings);
    }
    VeltTreeBuilder(const VeltTreeBuilder &) = delete;
    VeltTreeBuilder &operator=(const VeltTreeBuilder &) = delete;

    pANTLR3_BASE_TREE node(ANTLR3_UINT32 type, const char *text, std::initializer_list<pANTLR3_BASE_TREE> children = {},
                           ANTLR3_UINT32 line = 1, ANTLR3_INT32 column = 0)
    {
        auto *tree = static_cast<pANTLR3_BASE_TREE>(
            m_adaptor->createTypeText(m_adaptor, type, reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>(text))));
        pANTLR3_COMMON_TOKEN token = veltNodeToken(tree);
        token->setLine(token, line);
        token->setCharPositionInLine(token, column);
        for (pANTLR3_BASE_TREE child : children)
            tree->addChild(tree, child);
        return tree;
    }

    // A list root: its children stand side by side, as at the top of a parsed file.
    pANTLR3_BASE_TREE list(std::initializer_list<pANTLR3_BASE_TREE> children)
    {
        auto *tree = static_cast<pANTLR3_BASE_TREE>(m_adaptor->nilNode(m_adaptor));
        for (pANTLR3_BASE_TREE child : children)
            tree->addChild(tree, child);
        return tree;
    }

private:
    pANTLR3_STRING_FACTORY m_strings;
    pANTLR3_BASE_TREE_ADAPTOR m_adaptor;
};
