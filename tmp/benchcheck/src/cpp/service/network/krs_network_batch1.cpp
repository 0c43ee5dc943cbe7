#include "service/network/sessionkeyexchange.cpp"
