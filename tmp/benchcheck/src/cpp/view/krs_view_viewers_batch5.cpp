#include "view/viewers/zoompanel.cpp"
