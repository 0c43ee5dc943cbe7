#include "support/testrecords.cpp"
