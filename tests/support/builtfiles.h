// Where the build put the program and its modules, for the tests that start or load them. CMake
// writes the paths into a file beside the test programs: compiled into a test, a path would keep
// the compiler cache from serving the tests of another checkout, and the test out of the batches.
#pragma once

#include <QString>

namespace BuiltFiles {

QString krsExecutable();
QString soundModule();
QString printModule();
QString webModule();

} // namespace BuiltFiles
