#include "view/editors/undostack.cpp"
#include "view/editors/velthighlighter.cpp"
#include "view/editors/veltmeldunglist.cpp"
