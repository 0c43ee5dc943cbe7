/* Included by the generated parser only: its rewrite streams are ours, over our nodes. */
#pragma once

#include "velttree.h"

#define antlr3RewriteRuleSubtreeStreamNewAE veltSubtreeStreamNewAE
#define antlr3RewriteRuleSubtreeStreamNewAEE veltSubtreeStreamNewAEE
#define antlr3RewriteRuleTOKENStreamNewAE veltTokenStreamNewAE
