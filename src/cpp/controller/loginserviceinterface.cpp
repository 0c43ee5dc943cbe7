/*
 * Defines the destructor out of line, giving the class one home.
 */
#include "controller/loginserviceinterface.h"

LoginServiceInterface::~LoginServiceInterface() = default;
