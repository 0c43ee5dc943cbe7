#include "libveltgqtkrs/tst_velttokenstream.cpp"
#include "libveltgqtkrs/tst_velttypetable.cpp"
