#include "utilitys/threadsafedatainterface.h"

ThreadSafeDataInterface::~ThreadSafeDataInterface()
{
    m_disabled.store(true);
}
