/*
 * Passes the command line to TestRegistry, whose result becomes the exit code.
 */
#include "testregistry.h"

int main(int argc, char *argv[])
{
    return TestRegistry::runSelected(argc, argv);
}
