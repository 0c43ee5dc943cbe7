#include "records/tst_bceeventtyp.cpp"
#include "records/tst_recordcatalogue.cpp"
#include "records/tst_recordpool.cpp"
#include "records/tst_selfchecks.cpp"
