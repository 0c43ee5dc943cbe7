#include "view/elements/zwvalidator.cpp"
