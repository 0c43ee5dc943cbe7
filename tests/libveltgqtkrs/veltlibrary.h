// The Velt support library for Qt tests: Qt's "emit" keyword would rename a member of the
// ANTLR 3 runtime's lexer, so it is set aside while the C headers are read.
#pragma once

#pragma push_macro("emit")
#undef emit
#include "VeltLexer.h"
#include "VeltCompiler.h"
#include "VeltParser.h"
#include "hashtableiterator.h"
#include "klasse.h"
#include "meldungen.h"
#include "quelldateien.h"
#include "veltcompilerhilfen.h"
#include "veltfehlerberichte.h"
#include "veltfollowstack.h"
#include "veltg_compiler_meldungen.h"
#include "veltgkonstantenverwaltung.h"
#include "veltgtypenverwaltung.h"
#include "veltknoten.h"
#include "veltlexertools.h"
#include "veltnodes.h"
#include "veltparserhilfen.h"
#include "veltparserpools.h"
#include "veltparsertools.h"
#include "veltstages.h"
#include "velttokenstream.h"
#pragma pop_macro("emit")
