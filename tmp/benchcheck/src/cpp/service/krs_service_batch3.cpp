#include "service/twofishservice.cpp"
#include "service/updateservice.cpp"
