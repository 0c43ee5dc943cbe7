#include "view/lists/zwqbcflistfktitem.cpp"
#include "view/lists/zwqtablemodel.cpp"
